#!/usr/bin/env bash
# The Windows door at a console: wine makes one of a pty (through script), so a failure
# there prompts and waits for one key; a Ctrl-C there neither ends the door nor the wait (a
# Windows console hands it over as a key, wine's terminal drops it, so a key follows it); with
# standard output redirected nobody is asked; the interpreter finds a normal cursor, however
# the cursor was left. (Keys typed ahead cannot be tried here: wine reads the terminal only
# when the program reads, so it has nothing to discard.) Every run is bounded by timeout, so
# nothing is left waiting.
# Usage: console.sh WINDOWS_DOOR WINE
set -uo pipefail
door=$1 wine=$2 places=$(realpath "$(dirname "$0")/../support/places.py")
scratch=$(mktemp -d)
trap 'exec 3>&-; rm -rf "$scratch"' EXIT
cd "$scratch"

# What the caller sees: wine's cursor moves for blanks back as blanks, CRs dropped.
visible() {
  sed -e 's/\x1b\[K\x1b\[1C/ /g' -e 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$1" | tr -d '\r'
}
wait_for() {  # up to 20 s for a file to hold a text, or for a file to appear
  for _ in $(seq 200); do
    if [ -n "${2:-}" ]; then visible "$1" | grep -qF "$2" && return 0; else [ -e "$1" ] && return 0; fi
    sleep 0.1
  done
  return 1
}

report="File not found in module RUMORAX  at address $(python3 "$places" openDropFile)"
prompt='Hit any key to return to system'
passed=0 failed=0
fail() { echo "FAIL: $1"; failed=$((failed + 1)); }

# script runs the command through $SHELL, or /bin/sh when that is unset; exec makes wine
# the pty's foreground process itself, so a Ctrl-C cannot end a shell waiting around it.
# label | key | a key that follows it a second later, as printf formats
while IFS='|' read -r label key then; do
  rm -f keys screen code && mkfifo keys && exec 3<>keys
  (timeout -s KILL 60 script -qfec "exec \"$wine\" \"$door\"" /dev/null <keys >screen 2>&1
   echo $? >code) &
  if ! wait_for screen "$prompt"; then fail "$label: no prompt"; wait; continue; fi
  sleep 1
  if [ -e code ]; then fail "$label: ended without a key"; continue; fi
  printf "$key" >&3
  if [ -n "$then" ]; then
    sleep 1
    if [ -e code ]; then fail "$label: the first key ended the wait"; exec 3>&-; continue; fi
    printf "$then" >&3
  fi
  if ! wait_for code; then fail "$label: the key did not end the wait"; wait; continue; fi
  expected=$(printf '\n%s\n\n%s\n' "$report" "$prompt")
  if [ "$(cat code)" != 0 ]; then fail "$label: exit code $(cat code)"
  elif [ "$(visible screen)" != "$expected" ]; then fail "$label: screen differs"; visible screen | od -c
  else passed=$((passed + 1)); fi
  exec 3>&-
done <<'CASES'
an ordinary key|k|
Ctrl-C and a key|\003|k
Enter|\r|
CASES

# The console on standard input only: the report goes to the file and the door ends at once.
exec 3<>/dev/null
timeout 30 script -qfec "exec \"$wine\" \"$door\" >out" /dev/null </dev/null >/dev/null 2>&1
if [ "$(tr -d '\r' <out)" = "$(printf '\n%s' "$report")" ]; then passed=$((passed + 1))
else fail "redirected output: $(od -c out | head -3)"; fi

# The cursor the interpreter finds, whatever the board left: visible and of the normal size
# (cursor_check sets it, runs the door with the stand-in interpreter, and lists what it found).
rm -f cursor.txt
timeout 120 script -qfec "exec \"$wine\" \"$(dirname "$door")/cursor_check.exe\"" /dev/null \
  </dev/null >/dev/null 2>&1
if [ "$(grep -c 'found size=25 visible=1$' cursor.txt 2>/dev/null)" = 3 ]; then passed=$((passed + 1))
else fail "cursor: $(cat cursor.txt 2>/dev/null || echo 'no result')"; fi

echo "console: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

#!/usr/bin/env bash
# The launcher started by hand at a console (wine makes one of a pty, through script): it hands
# the door that console, so a failure (no drop file here) shows its report, then prompts and
# waits for one key, as the door does at a console of its own. Bounded by timeout throughout.
# Usage: console.sh LAUNCHER WINE
set -uo pipefail
launcher=$1 wine=$2
place=$(python3 "$(dirname "$0")/../../../../tests/support/places.py" openDropFile)
scratch=$(mktemp -d)
trap 'exec 3>&-; rm -rf "$scratch"' EXIT
cd "$scratch"

visible() { sed -e 's/\x1b\[K\x1b\[1C/ /g' -e 's/\x1b\[[0-9;?]*[a-zA-Z]//g' screen | tr -d '\r'; }
prompt='Hit any key to return to system'
mkfifo keys && exec 3<>keys
(timeout -s KILL 60 script -qfec "exec \"$wine\" \"$launcher\" --board wwiv" /dev/null <keys \
   >screen 2>&1
 echo $? >code) &
for _ in $(seq 200); do visible | grep -qF "$prompt" && break; sleep 0.1; done
visible | grep -qF "$prompt" || { echo "FAIL: no prompt"; visible; exit 1; }
sleep 1
[ -e code ] && { echo "FAIL: ended without a key"; exit 1; }
printf k >&3
for _ in $(seq 200); do [ -e code ] && break; sleep 0.1; done
expected=$(printf '\n%s\n\n%s\n' "File not found in module RUMORAX  at address $place" "$prompt")
if [ "$(cat code 2>/dev/null)" != 0 ]; then echo "FAIL: exit code $(cat code 2>/dev/null)"; exit 1; fi
if [ "$(visible)" != "$expected" ]; then echo "FAIL: screen differs"; visible | od -c; exit 1; fi
echo "launcher console: passed"

#!/usr/bin/env bash
# The door on a real ENiGMA½, which writes no CHAIN.TXT: a scratch instance with telnet on
# 127.0.0.1 only, two callers (one whose real name is not the alias), the door's menu entries
# as the sysop guide gives them for DOOR.SYS and door32.sys, and scripted telnet callers.
# Rounds of two callers at once, each on a node of its own, must each get the whole page in
# colour with the real name and user number of their user records, and see it whole on an
# emulated screen at the launcher's pause; one caller runs an entry that has no drop file and
# must get the door's report and one key prompt; and an entry without --pause must have lost
# the page from the screen once ENiGMA's menu is back, which is why the guide gives it.
# ENiGMA½ is installed from its source with the machine's Node.js and npm (packages from the
# npm registry, native modules built from source) once per source and recipe, into a cache
# outside the checkout (RUMORAX_CACHE, by default ~/.cache/rumorax).
# Without the source the suite is skipped, except in CI, where it must run.
. "$(dirname "$0")/../lib.sh"
. tests/enigma/setup.sh

started=$SECONDS
source=$(enigma_source)
[ -n "$source" ] ||
  without_source 60-enigma "no ENiGMA source (RUMORAX_ENIGMA_SOURCE or ../shared/boards/enigma-bbs-*.tar.xz)"
need_packages "${packages_build[@]}" "${packages_enigma[@]}"
command -v node >/dev/null && command -v npm >/dev/null &&
  [ "$(node -p 'process.versions.node.split(".")[0]')" -ge 20 ] ||
  { echo "60-enigma: needs Node.js 20 or later with npm" >&2; exit 1; }

rounds=${RUMORAX_ENIGMA_ROUNDS:-5}
build=build-enigma
logs=$build/sessions
scratch=$(mktemp -d)
enigma_pid=
cleanup() {
  stop_callers
  [ -n "$enigma_pid" ] && kill "$enigma_pid" 2>/dev/null || true
  wait
  rm -rf "$scratch"
}
trap cleanup EXIT

entry=$(enigma_build "$source")
echo "ENiGMA: $entry"

install_door 60-enigma "$build" "$scratch/prefix"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
instance=$scratch/enigma
# The sysop and seven others first, so the callers' user numbers (10 and 11) are never a node's.
{
  printf '%s\t\t%s\n' Operator OPERATOR-PW
  for other in $(seq 2 9); do printf 'caller%s\t\tCALLER-PW%s\n' "$other" "$other"; done
  printf '%s\t%s\t%s\n' alice "Alice Caller" ALICE-PW Bob "" BOB-PW1
} | enigma_instance "$entry" "$instance" "$port" "$scratch/prefix"
rm -rf "$logs" && mkdir -p "$logs"

# A board on Linux starts its doors with no COMSPEC. The callers need Debian's python3 and its pyte.
unset COMSPEC
(cd "$entry/enigma" && exec node main.js --config "$instance/config/") >"$logs/enigma.out" 2>&1 &
enigma_pid=$!
for _ in $(seq 300); do
  grep -q 'System started!' "$logs/enigma.out" && break
  kill -0 "$enigma_pid" 2>/dev/null || { cat "$logs/enigma.out" >&2; exit 1; }
  sleep 0.1
done
grep -q 'System started!' "$logs/enigma.out" || { echo "60-enigma: ENiGMA did not start" >&2; exit 1; }

user_number() { awk -F'\t' -v alias="$1" '$2 == alias { print $1 }' "$instance/users"; }
start_caller() {  # HANDLE PASSWORD REAL-NAME COMMAND EXPECT LOG [MEET] [CALLER-OPTION...]
  local meet=${7:-}
  spawn_caller "$6" timeout -k 5 90 /usr/bin/python3 tests/enigma/caller.py --port "$port" \
    --drop-dir "$instance/drop" --handle "$1" --password "$2" --real-name "$3" \
    --user-number "$(user_number "$1")" --command "$4" --expect "$5" --log "$6" \
    ${meet:+--meet "$meet"} --pause "${@:8}" --timeout 60
}

# Each round both callers at once, through both drop files in turn.
for round in $(seq "$rounds"); do
  first=RD second=R3
  [ $((round % 2)) -eq 0 ] && first=R3 second=RD
  start_caller alice ALICE-PW "Alice Caller" "$first" page "$logs/round$round-alice.bin" "$scratch/meet$round"
  start_caller Bob BOB-PW1 Bob "$second" page "$logs/round$round-bob.bin" "$scratch/meet$round"
  finish_callers page
done
start_caller alice ALICE-PW "Alice Caller" RN report "$logs/no-drop-file-alice.bin"
finish_callers report
# Without the launcher's pause ENiGMA's next menu clears the page, which is why the guide
# gives --pause: that must still hold.
start_caller Bob BOB-PW1 Bob RL page "$logs/without-pause-bob.bin" "" --screen-lost
finish_callers page

# Nothing the sessions started is left: every launcher and door has ended.
sleep 0.5
left=$(ps -o pid=,args= --ppid "$enigma_pid" || true)
if [ -n "$left" ]; then
  echo "FAIL processes left running under ENiGMA: $left"
  failed=$((failed + 1))
fi

# No node at all when every round failed: the summary is still printed.
nodes=$(cat "$logs"/round*.result | grep -o 'on node[0-9]*' | sort -u | sed 's/on //' |
        paste -sd, - || true)
echo "60-enigma: $pages of $page_sessions sessions got the whole page, whole on the screen at" \
     "the launcher's pause in $((page_sessions - 1)) and cleared by the menu without it in 1;" \
     "two at once in each of $rounds rounds (nodes $nodes) ($((SECONDS - started)) s)"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

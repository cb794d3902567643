#!/usr/bin/env bash
# The door on a real WWIV 5: a scratch instance with two callers and the chains the sysop guide
# sets up, the door and its launcher installed from this checkout, and scripted callers over
# loopback TCP. Rounds of two callers at once (nodes 1 and 2, each its own temp directory) must
# each get the whole page in colour through the launcher, and see it whole on an emulated
# screen at the launcher's key prompt (--pause); one caller runs the door directly and must get
# its failure report for WWIV's chain.txt, the key prompt, and the chains menu back. Then one
# caller runs the chain with no pause at all, where the screen check must fail (WWIV clears the
# page), and one with WWIV's own "Pause after" in place of --pause, where it must pass.
# WWIV is built once per source commit into a cache outside the checkout (RUMORAX_CACHE, by
# default ~/.cache/rumorax).
# Without the WWIV source the suite is skipped, except in CI, where it must run.
. "$(dirname "$0")/../lib.sh"
. tests/wwiv/setup.sh

started=$SECONDS
source=$(wwiv_source)
[ -n "$source" ] ||
  without_source 50-wwiv "no WWIV source (RUMORAX_WWIV_SOURCE or ../shared/boards/wwiv-*.tar.xz)"
need_packages "${packages_build[@]}" "${packages_wwiv[@]}"
python=/usr/bin/python3  # Debian's, which has python3-pyte for the screen check

rounds=${RUMORAX_WWIV_ROUNDS:-6}
build=build-wwiv
logs=$build/sessions
scratch=$(mktemp -d)
cleanup() {
  stop_callers
  wait
  rm -rf "$scratch"
}
trap cleanup EXIT

entry=$(wwiv_build "$source")
echo "WWIV: $entry"

install_door 50-wwiv "$build" "$scratch/prefix"

wwiv_user_maker "$entry" "$scratch/make_users"
printf '%s\t%s\t%s\n' ALICE "Alice Caller" ALICEPW BOB "Bob O'Reilly" BOBPW >"$scratch/users"
wwiv_instance "$entry" "$scratch/bbs" "$scratch/make_users" "$scratch/prefix/bin" \
  <"$scratch/users"
rm -rf "$logs" && mkdir -p "$logs"

# A board on Linux starts its chains with no COMSPEC; the chains name the programs by their
# full paths, as the sysop guide says, so nothing of the prefix is on PATH.
unset COMSPEC
start_caller() {  # NODE HANDLE PASSWORD REAL-NAME CHAIN EXPECT LOG [ROUND-DIRECTORY CALLERS]
  local together=()
  [ $# -gt 7 ] && together=(--together "$8" --callers "$9")
  spawn_caller "$7" timeout -k 5 150 "$python" tests/wwiv/caller.py --bbs "$scratch/bbs/bbs" \
    --bbs-dir "$scratch/bbs" --node "$1" --handle "$2" --password "$3" --real-name "$4" \
    --chain "$5" --expect "$6" --log "$7" --timeout 120 "${together[@]}"
}
# Two callers at once, the second board started once the first has shown its name prompt (see
# wait_for_the_others in caller.py): NODE-1-CHAIN NODE-1-EXPECT NODE-2-CHAIN NODE-2-EXPECT NAME.
start_pair() {
  local round=$scratch/$5
  mkdir "$round"
  start_caller 1 ALICE ALICEPW "Alice Caller" "$1" "$2" "$logs/$5-node1.bin" "$round" 2
  for _ in $(seq 600); do
    [ -e "$round/node1.started" ] || ! kill -0 "${callers[-1]}" 2>/dev/null && break
    sleep 0.1
  done
  start_caller 2 BOB BOBPW "Bob O'Reilly" "$3" "$4" "$logs/$5-node2.bin" "$round" 2
}

for round in $(seq "$rounds"); do
  start_pair 1 launcher-pause 1 launcher-pause "round$round"
  finish_callers page
done
start_caller 1 ALICE ALICEPW "Alice Caller" 2 report "$logs/direct-node1.bin"
finish_callers report
# The screen check's expected failure (a pass fails the suite), and WWIV's own pause.
start_pair 3 pause-off 4 page pauses
finish_callers other

together=$(cat "$logs"/round*.result | grep -c 'while the other node ran it' || true)
echo "50-wwiv: $pages of $page_sessions sessions got the whole page and saw it on screen at" \
     "the next key wait, $together of them while the other node ran the same chain" \
     "($((SECONDS - started)) s)"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

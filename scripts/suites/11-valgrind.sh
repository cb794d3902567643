#!/usr/bin/env bash
# The end-to-end tests once more with every door run under valgrind's memcheck: any invalid
# read or write, use of uninitialised memory or leak makes the door exit 99 and its test fail.
# Left out: the 64-node load test (64 valgrinds at once would only measure the machine), and
# the interpreter that cannot start: valgrind runs posix_spawn's child as a plain fork, so an
# exec failure shows as a child exiting 127 instead of an error from posix_spawn (this also
# takes FailurePlaces, which includes that failure); and the bulletin-creation failure table,
# whose "no descriptor left" row starves the process of descriptors valgrind needs itself.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib.sh
need_packages cmake ninja-build g++ googletest libgtest-dev faketime valgrind

cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(jobs_count)"

export RUMORAX_DOOR_WRAPPER="$(command -v valgrind) --error-exitcode=99 --leak-check=full \
  --errors-for-leak-kinds=definite,indirect,possible --show-leak-kinds=definite,indirect,possible -q"
ctest --test-dir build -j "$(jobs_count)" --output-on-failure \
  -E '^(Load\.|Display\.InterpreterThatCannotStart|FailurePlaces\.|FailureTable\.BulletinCreation)'

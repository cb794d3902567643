#!/usr/bin/env bash
# The end-to-end tests once more with every door run under valgrind's memcheck, the console
# tests on a pty included: any invalid read or write, use of uninitialised memory or leak makes
# the door exit 99 and its test fail. The launcher's and the board's tests run the door beside
# a copy of their program through the same wrapper (programBesideDoor in
# tests/support/scratch.h), its findings in logs that fail the test program. Left out: the
# 64-node load test (64 valgrinds at once would only measure the machine); the interpreters
# that cannot start, because valgrind runs posix_spawn's child as a plain fork, so an exec
# failure shows as a child exiting 127 instead of an error from posix_spawn; the one
# bulletin row that starves the process of the descriptors valgrind needs itself; and the
# stand-in boards' callers (stand_in.*), which start the launcher from the build tree without
# the wrapper, so here they would only run again as they did in the dev preset.
. "$(dirname "$0")/../lib.sh"
need_packages "${packages_build[@]}" "${packages_tests[@]}" "${packages_valgrind[@]}"

cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(jobs_count)"

export RUMORAX_DOOR_WRAPPER="$(command -v valgrind) --error-exitcode=99 --leak-check=full \
  --errors-for-leak-kinds=definite,indirect,possible --show-leak-kinds=definite,indirect,possible -q"
ctest --test-dir build -j "$(jobs_count)" --output-on-failure \
  -E '^(Load\.|Display/InterpreterThatCannotStart\.|BulletinCreation/FailureTable\.OneReportLine/no_descriptor_left|stand_in\.)'

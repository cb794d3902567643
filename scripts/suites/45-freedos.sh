#!/usr/bin/env bash
# The DOS build on a real DOS kernel: RUMORAX.COM from the dos preset, run by FreeDOS booted
# from the shared floppy image under QEMU, and checked against the POSIX build's bulletin.
. "$(dirname "$0")/../lib.sh"
need_packages "${packages_build[@]}" "${packages_freedos[@]}"

floppy=${RUMORAX_FREEDOS_FLOPPY:-../shared/boards/freedos-722.img}
# The image comes with the project's shared files, not with the repository: without it the
# suite says so and is skipped, except in CI, where it must run.
if [ ! -f "$floppy" ]; then
  echo "45-freedos: skipped: no FreeDOS floppy image at $floppy (set RUMORAX_FREEDOS_FLOPPY)" >&2
  [ -z "${CI:-}" ] || exit 1
  exit 0
fi

cmake --preset dos >/dev/null
cmake --build --preset dos
if [ ! -x build/rumorax ]; then
  cmake --preset dev >/dev/null
  cmake --build --preset dev --target rumorax
fi
faketime=$(faketime_library)
timeout -k 10 600 python3 tests/dos/run_freedos_tests.py --com-dir build-dos \
  --posix-door build/rumorax --faketime "$faketime" --floppy "$floppy" \
  --hang-dir build-dos

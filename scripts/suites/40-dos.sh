#!/usr/bin/env bash
# The DOS build: RUMORAX.COM from the dos preset (at most 16 KiB), run under DOSBox in one
# batch per start, and checked against the POSIX build's bulletin.
. "$(dirname "$0")/../lib.sh"
need_packages "${packages_build[@]}" "${packages_dos[@]}"

cmake --preset dos >/dev/null
cmake --build --preset dos
size=$(stat -c %s build-dos/RUMORAX.COM)
echo "RUMORAX.COM: $size bytes"
[ "$size" -le 16384 ] || { echo "RUMORAX.COM is over 16 KiB" >&2; exit 1; }

if [ ! -x build/rumorax ]; then
  cmake --preset dev >/dev/null
  cmake --build --preset dev --target rumorax
fi
faketime=$(faketime_library)
timeout -k 10 300 python3 tests/dos/run_dos_tests.py --com-dir build-dos --posix-door build/rumorax \
  --faketime "$faketime"

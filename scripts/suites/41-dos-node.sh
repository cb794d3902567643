#!/usr/bin/env bash
# RUMNODE.COM, the launcher's DOS half, from the dos preset: its size (at most 8 KiB, packed),
# then its tests under DOSBox with the caller on COM1 (a nullmodem on 127.0.0.1), one DOSBox
# start for each batch.
. "$(dirname "$0")/../lib.sh"
need_packages "${packages_build[@]}" "${packages_dos[@]}" python3-pyte

cmake --preset dos >/dev/null
cmake --build --preset dos
size=$(stat -c %s build-dos/RUMNODE.COM)
echo "RUMNODE.COM: $size bytes"
[ "$size" -le 8192 ] || { echo "RUMNODE.COM is over 8 KiB" >&2; exit 1; }
# Debian's own interpreter, which has python3-pyte for the screen check.
timeout -k 10 300 /usr/bin/python3 tools/launcher/tests/dos/run_node_tests.py --com-dir build-dos

#!/usr/bin/env bash
# The Windows builds, 64-bit and 32-bit: each cross-compiled with mingw-w64 and tested under
# wine (the 32-bit one in a 32-bit prefix, as on a 32-bit Windows), each in a wine prefix of
# its own in a scratch directory that is removed afterwards. The prefix is made and its
# server started before CTest, so no test waits for wine to set itself up; the crash debugger
# is switched off, so a crashing program cannot pass for one that ended well. The POSIX door
# is built too, for the comparison of both builds.
. "$(dirname "$0")/../lib.sh"
need_architecture i386
need_packages "${packages_build[@]}" "${packages_windows[@]}" "${packages_windows32[@]}"

scratch=$(mktemp -d)
export WINEDEBUG=-all
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

echo "== POSIX door for the comparison"
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(jobs_count)" --target rumorax command

# windows_build PRESET WINEARCH MINGW_TRIPLE: one build and its tests in a fresh prefix.
windows_build() {
  local preset=$1 build=build-$1 mingw=$3
  export WINEPREFIX=$scratch/prefix-$preset WINEARCH=$2
  echo "== wine prefix ($WINEARCH)"
  wineboot -i >/dev/null 2>&1
  wineserver -w
  # The server stays until the cleanup, and so do wine's own background programs, started now
  # with nowhere to write: a test that started them would wait for them to let go of its output.
  wineserver -p
  for key in 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
             'HKLM\Software\Wow6432Node\Microsoft\Windows NT\CurrentVersion\AeDebug'; do
    wine reg add "$key" /v Debugger /t REG_SZ /d '' /f >/dev/null 2>&1
    wine reg add "$key" /v Auto /t REG_SZ /d 0 /f >/dev/null 2>&1
  done

  echo "== $preset build"
  cmake --preset "$preset" -DRUMORAX_POSIX_DOOR="$PWD/build/rumorax" >/dev/null
  cmake --build --preset "$preset" -j "$(jobs_count)"
  ctest --preset "$preset" -j "$(jobs_count)"

  echo "== installed rumorax.exe"
  # What a sysop copies to the board: installed without symbols, and still a working door
  # (in a folder without a drop file it reports the missing file).
  cmake --install "$build" --prefix "$scratch/installed-$preset" >/dev/null
  local installed=$scratch/installed-$preset/rumorax.exe not_found report
  if ! "$mingw-nm" "$installed" 2>&1 | grep -q 'no symbols' ||
     "$mingw-objdump" -h "$installed" | grep -q '\.debug'; then
    echo "30-windows: $installed keeps its symbols" >&2
    exit 1
  fi
  mkdir -p "$scratch/empty-node"
  not_found="File not found in module RUMORAX  at address $(python3 tests/support/places.py openDropFile)"
  report=$(cd "$scratch/empty-node" && wine "$installed" </dev/null)
  grep -qF "$not_found" <<<"$report" || {
    echo "30-windows: the installed rumorax.exe printed: $report" >&2
    exit 1
  }
  echo "rumorax.exe installed: $(stat -c %s "$installed") bytes, no symbols"
  # The launcher installed beside it finds it there and passes its report on.
  report=$(wine "$scratch/installed-$preset/rumorax-node.exe" --board wwiv "$(winepath -w "$scratch/empty-node")" </dev/null)
  grep -qF "$not_found" <<<"$report" || {
    echo "30-windows: the installed rumorax-node.exe printed: $report" >&2
    exit 1
  }
  echo "rumorax-node.exe installed: $(stat -c %s "$scratch/installed-$preset/rumorax-node.exe") bytes"
  wineserver -k 2>/dev/null || true
  wineserver -w
}

windows_build windows win64 x86_64-w64-mingw32
# The 32-bit build adds about 75 s on two cores; RUMORAX_WINDOWS32=0 leaves it out.
if [ "${RUMORAX_WINDOWS32:-1}" != 0 ]; then
  windows_build windows32 win32 i686-w64-mingw32
fi

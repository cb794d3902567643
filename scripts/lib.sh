# The preamble of every script of the project, sourced first: strict mode, the repository's
# root as the working directory, the Debian packages each part needs, and the helpers.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# The Debian packages, by what needs them. A script installs the lists of the parts it runs.
# packages_build is what building the programs needs (without libansilove-dev CMake leaves
# rumorax-board out); README.md's "Installing" names exactly these (00-format.sh checks).
packages_build=(cmake ninja-build g++ libansilove-dev)
packages_tests=(googletest libgtest-dev faketime libpng-dev python3-pyte)
packages_format=(clang-format python3)
packages_fuzz=(clang libclang-rt-14-dev)
packages_valgrind=(valgrind)
packages_package=(dpkg-dev lintian man-db debootstrap)
packages_windows=(mingw-w64 g++-mingw-w64-x86-64-posix wine wine64 googletest faketime bsdutils)
packages_dos=(g++-multilib dosbox mtools faketime python3 xvfb xdotool)
packages_bench=(gcc binutils hyperfine valgrind time jq strace faketime)

# need_packages PKG... installs the Debian packages not yet installed (as root, or with sudo).
need_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "installing: ${missing[*]}"
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}" >/dev/null
}

jobs_count() { nproc 2>/dev/null || echo 2; }

# faketime_library [BUILD_DIR]: the path of libfaketime, for the scripts that freeze the clock
# outside CMake, as the build in BUILD_DIR (build/ by default) found it at configure time
# (cmake/faketime.cmake), so that it is looked up in one place.
faketime_library() {
  local build=${1:-build} path
  path=$(sed -n 's/^RUMORAX_FAKETIME_LIBRARY:FILEPATH=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
  if [ -z "$path" ] || [ ! -r "$path" ]; then
    echo "libfaketime unknown to $build/: configure it (cmake --preset dev) with the Debian package faketime installed" >&2
    return 1
  fi
  echo "$path"
}

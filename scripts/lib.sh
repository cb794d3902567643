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
# The 32-bit Windows build runs under wine's i386 loader, with i386's libfaketime in it.
packages_windows32=(g++-mingw-w64-i686-posix wine32:i386 libfaketime:i386)
# A Linux cross build, by Debian architecture: clang with the cross binutils, qemu-user
# (static, so that it also serves a foreign chroot), and the target's libraries its programs
# link and its tests preload, from Debian's multiarch packages.
packages_cross() {
  local arch=$1 triple
  triple=$(cross_triple "$arch")
  echo clang "binutils-$triple" qemu-user-static googletest debootstrap \
    "libc6-dev:$arch" "libstdc++-12-dev:$arch" "libfaketime:$arch" "libpng-dev:$arch" \
    "libansilove1:$arch"
}
packages_release=(zip unzip python3)
packages_dos=(g++-multilib dosbox mtools faketime python3 xvfb xdotool)
packages_bench=(gcc binutils hyperfine valgrind time jq strace faketime python3)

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

# need_architecture ARCH... lets dpkg install packages of those foreign architectures.
need_architecture() {
  local sudo=() added=0
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  for arch in "$@"; do
    dpkg --print-foreign-architectures | grep -qx "$arch" && continue
    "${sudo[@]}" dpkg --add-architecture "$arch"
    added=1
  done
  [ "$added" -eq 0 ] || "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq >/dev/null
}

# cross_triple ARCH: the GNU triple of Debian's cross compiler for a Debian architecture.
cross_triple() {
  case $1 in
    arm64) echo aarch64-linux-gnu ;;
    armhf) echo arm-linux-gnueabihf ;;
    *) echo "no cross build for $1" >&2; return 1 ;;
  esac
}

# need_binfmt ARCH: programs of that Debian architecture run through qemu-user-static, also
# when a program under test starts another (a door its interpreter) and inside a chroot (the
# entry's F flag opens the emulator once, here). Registered from the package's own entry in
# /usr/lib/binfmt.d when the machine has none yet; needs root for that.
need_binfmt() {
  local name
  case $1 in arm64) name=qemu-aarch64 ;; armhf) name=qemu-arm ;; *) return 1 ;; esac
  local misc=/proc/sys/fs/binfmt_misc
  [ -e "$misc/$name" ] && return 0
  [ "$(id -u)" -eq 0 ] || { echo "no binfmt_misc entry $name, and registering one needs root" >&2; return 1; }
  [ -e "$misc/register" ] || mount -t binfmt_misc binfmt_misc "$misc" || return 1
  grep -v '^#' "/usr/lib/binfmt.d/$name.conf" >"$misc/register"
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

# libfaketime's shared clock is a pair of files in /dev/shm named by the process that made it,
# left behind when that process execs or is killed, as many tests' processes do. A later
# process given the same id silently makes none, and a memory file left without its semaphore
# ends a preloaded program at its start, so the tests remove at their end the pairs their run
# left whose process is gone. faketime_pairs lists the ids of the pairs there are.
faketime_pairs() {
  find /dev/shm -maxdepth 1 -name 'faketime_shm_*' -printf '%f\n' 2>/dev/null |
    sed -n 's/^faketime_shm_\([0-9][0-9]*\)$/\1/p' | sort
}
# remove_faketime_leftovers LISTING: the pairs not in LISTING (made by faketime_pairs) whose
# process is gone.
remove_faketime_leftovers() {
  local id
  for id in $(faketime_pairs | comm -13 "$1" -); do
    kill -0 "$id" 2>/dev/null && continue
    rm -f "/dev/shm/faketime_shm_$id" "/dev/shm/sem.faketime_sem_$id"
  done
}

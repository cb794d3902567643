#!/usr/bin/env bash
# The Raspberry Pi builds, arm64 and armhf: each cross-built (its preset), its unit and
# end-to-end tests run under qemu-user, then its Debian package made, checked as the amd64 one
# is (lintian without a tag, the exact file list) and, as root, installed with dpkg -i into a
# clean minimal Debian of that architecture (debootstrap's foreign stages, the second under
# qemu-user-static in the chroot; cached outside the checkout, keyed by its recipe), where the
# installed rumorax-board must show the page in colour. RUMORAX_ARM_ARCHITECTURES picks the
# architectures ("arm64 armhf" by default).
. "$(dirname "$0")/../lib.sh"
. scripts/debian-root.sh
architectures=(${RUMORAX_ARM_ARCHITECTURES:-arm64 armhf})
need_architecture "${architectures[@]}"
for arch in "${architectures[@]}"; do
  # shellcheck disable=SC2046
  need_packages "${packages_build[@]}" "${packages_package[@]}" $(packages_cross "$arch")
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "25-arm: $*" >&2; exit 1; }

for arch in "${architectures[@]}"; do
  need_binfmt "$arch" || fail "no binfmt_misc entry for $arch: the door's child processes cannot run"
  echo "== $arch build"
  cmake --preset "$arch" >/dev/null
  cmake --build --preset "$arch" -j "$(jobs_count)" >/dev/null
  # Under qemu-arm, 64 emulated nodes at once outlast the test's limit on two cores
  # (qemu-aarch64 runs them in time).
  exclude=()
  [ "$arch" = armhf ] && exclude=(-E 'Load\.SixtyFourNodes')
  ctest --preset "$arch" -j "$(jobs_count)" --timeout 300 "${exclude[@]}"

  echo "== $arch package"
  cmake --preset "package-$arch" >/dev/null
  cmake --build --preset "package-$arch" -j "$(jobs_count)" >/dev/null
  cpack --preset "package-$arch" >/dev/null
  deb=$(ls "build-package-$arch"/rumorax_*_"$arch".deb)
  check_package "$deb" "$arch"
  echo "$(basename "$deb"): ${#package_files[@]} entries, lintian clean"

  if [ "$(id -u)" -ne 0 ]; then
    echo "-- dpkg -i on a clean $arch system: skipped (it needs root for chroot)"
    continue
  fi
  clean_root "$arch" "$scratch/clean-$arch"
  installs_and_shows_page "$deb" "$scratch/clean-$arch"
  echo "installed on a clean $VERSION_CODENAME for $arch: the coloured page shown"
done

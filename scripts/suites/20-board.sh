#!/usr/bin/env bash
# Installation as a sysop gets it. The package preset's build, installed with cmake --install
# into a prefix; the Debian package made by the README's command (cpack --preset package),
# checked by lintian (no tag at all, informational ones included), listed against exactly
# the files meant to ship and unpacked into a scratch root; in each, the board runs the
# installed door, which must find its interpreter in libexec. Then, as root, the package is
# installed with dpkg -i into a clean minimal Debian (debootstrap, cached outside the
# checkout and keyed by its recipe), where `man rumorax` must show the page and the board
# the front page in colour.
. "$(dirname "$0")/../lib.sh"
. scripts/debian-root.sh
need_packages "${packages_build[@]}" "${packages_package[@]}"

build=build-package
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "20-board: $*" >&2; exit 1; }

cmake --preset package >/dev/null
cmake --build --preset package -j "$(jobs_count)" >/dev/null

# The front page as the board shows it, run from an installed tree.
shows_front_page() {
  local board=$1 screen
  screen=$(env -u COMSPEC "$board" --number 77 --name "Installed Ida")
  grep -q 'Issue Number: 77' <<<"$screen" || fail "$board: no issue number in: $screen"
  grep -q 'Installed Ida ' <<<"$screen" || fail "$board: no headline in: $screen"
  grep -q '╓─┐ ╓─╥─┐' <<<"$screen" || fail "$board: no banner in: $screen"
}

# The installed launcher as a board runs it: it finds the door beside it and gives the page
# for a LF-only drop file in the node directory named.
launches_door() {
  local node page
  node=$(mktemp -d "$scratch/node.XXXXXX")
  printf '77\nIDA\nInstalled Ida\n' >"$node/chain.txt"
  page=$(env -u COMSPEC "$1" --board mystic --colours strip "$node")
  grep -q 'Issue Number: 77' <<<"$page" || fail "$1: no issue number in: $page"
}

echo "-- manual pages"
for page in man/*.[0-9]; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
done

echo "-- cmake --install"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
[ -x "$scratch/prefix/bin/rumorax" ] || fail "no bin/rumorax"
[ -x "$scratch/prefix/libexec/rumorax/command" ] || fail "no libexec/rumorax/command"
shows_front_page "$scratch/prefix/bin/rumorax-board"
launches_door "$scratch/prefix/bin/rumorax-node"
for page in rumorax rumorax-board; do
  shown=$(MANPATH=$scratch/prefix/share/man MANWIDTH=80 man -P cat "$page" 2>/dev/null) || true
  grep -q "^${page^^}(" <<<"$shown" || fail "man $page does not show the installed page"
done

echo "-- cpack --preset package"
cpack --preset package >/dev/null
deb=$(ls "$build"/rumorax_*.deb)
check_package "$deb" "$(dpkg --print-architecture)"
programs=(rumorax-board rumorax-node)
dpkg-deb -x "$deb" "$scratch/root"
# gzip -9n, as Debian wants (and lintian does not check): no name or time stamp in the header
# (flags 0, time 0) and the best compression (extra flags 2).
while read -r gz; do
  header=$(od -An -tx1 -j3 -N6 "$gz" | tr -d ' \n')
  [ "$header" = 000000000002 ] || fail "${gz#"$scratch/root"} is not gzip -9n (header $header)"
done < <(find "$scratch/root" -name '*.gz')
shows_front_page "$scratch/root/usr/bin/rumorax-board"
launches_door "$scratch/root/usr/bin/rumorax-node"
echo "$(basename "$deb"): ${#package_files[@]} entries, lintian clean, runs from its own tree"

if [ "$(id -u)" -ne 0 ]; then
  echo "-- dpkg -i on a clean system: skipped (it needs root for chroot)"
  exit 0
fi
echo "-- dpkg -i on a clean $VERSION_CODENAME"
clean_root "$(dpkg --print-architecture)" "$scratch/clean"
installs_and_shows_page "$deb" "$scratch/clean"
page=$(in_root "$scratch/clean" man -P cat rumorax 2>&1) || fail "man rumorax failed: $page"
grep -q '^RUMORAX(6)' <<<"$page" || fail "man rumorax shows no page: $page"
grep -q 'rumorax - gossip-weekly front page door' <<<"$page" || fail "man rumorax: $page"
for program in "${programs[@]}"; do
  page=$(in_root "$scratch/clean" man -P cat "$program" 2>&1) || fail "man $program failed: $page"
  grep -q "^${program^^}(1)" <<<"$page" || fail "man $program shows no page: $page"
done
echo "installed on a clean $VERSION_CODENAME: the manual pages and the coloured page shown"

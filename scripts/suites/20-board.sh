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
# Not even an informational tag: the hardening flags are held here (bind now, fortify).
lintian -I --fail-on error,warning,info "$deb" 2>/dev/null || fail "lintian rejects $deb"

# Exactly what is meant to ship.
expected=(./usr/ ./usr/bin/ ./usr/bin/rumorax ./usr/bin/rumorax-board ./usr/bin/rumorax-node
          ./usr/libexec/ ./usr/libexec/rumorax/ ./usr/libexec/rumorax/command
          ./usr/share/ ./usr/share/doc/ ./usr/share/doc/rumorax/
          ./usr/share/doc/rumorax/README.md.gz ./usr/share/doc/rumorax/changelog.gz
          ./usr/share/doc/rumorax/copyright
          ./usr/share/lintian/ ./usr/share/lintian/overrides/ ./usr/share/lintian/overrides/rumorax
          ./usr/share/man/ ./usr/share/man/man1/ ./usr/share/man/man1/rumorax-board.1.gz
          ./usr/share/man/man1/rumorax-node.1.gz
          ./usr/share/man/man6/ ./usr/share/man/man6/rumorax.6.gz)
programs=(rumorax-board rumorax-node)
listed=$(dpkg-deb -c "$deb" | awk '{print $NF}' | sort)
unexpected=$(diff <(printf '%s\n' "${expected[@]}" | sort) - <<<"$listed") ||
  fail "$deb does not hold exactly the files meant to ship (< missing, > extra):"$'\n'"$unexpected"
grep -q 'libc6' <<<"$(dpkg-deb -f "$deb" Depends)" || fail "$deb does not depend on libc6"
[ "$(dpkg-deb -f "$deb" Recommends)" = libansilove1 ] || fail "$deb should recommend libansilove1 alone"
dpkg-deb -x "$deb" "$scratch/root"
# gzip -9n, as Debian wants (and lintian does not check): no name or time stamp in the header
# (flags 0, time 0) and the best compression (extra flags 2).
while read -r gz; do
  header=$(od -An -tx1 -j3 -N6 "$gz" | tr -d ' \n')
  [ "$header" = 000000000002 ] || fail "${gz#"$scratch/root"} is not gzip -9n (header $header)"
done < <(find "$scratch/root" -name '*.gz')
shows_front_page "$scratch/root/usr/bin/rumorax-board"
launches_door "$scratch/root/usr/bin/rumorax-node"
echo "$(basename "$deb"): $(wc -l <<<"$listed") entries, lintian clean, runs from its own tree"

# A minimal Debian of the machine's own release, from the machine's own Debian mirror;
# debootstrap checks the release's signature with the archive keyring.
. /etc/os-release
debian_mirror() {
  apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(IDENTIFIER)' 2>/dev/null |
    awk -v suite="$VERSION_CODENAME" '$2 == suite && $3 == "Packages" {print $1; exit}'
}
make_clean_root() {
  debootstrap --variant=minbase --include=man-db "$VERSION_CODENAME" "$1" "$mirror" >/dev/null
}

# The cached root is never changed: each run installs into a copy of it.
clean_root() {
  local cache=${RUMORAX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/rumorax}
  local key
  key=$(printf '%s\n%s\n' "$VERSION_CODENAME" "$(declare -f make_clean_root)" | sha256sum | cut -c1-16)
  local cached=$cache/debian-$VERSION_CODENAME-$key
  if [ ! -d "$cached" ]; then
    mirror=$(debian_mirror)
    [ -n "$mirror" ] || { apt-get update -qq >/dev/null && mirror=$(debian_mirror); }
    [ -n "$mirror" ] || fail "no Debian mirror for $VERSION_CODENAME in the apt sources"
    echo "making a clean $VERSION_CODENAME in $cached (once)"
    mkdir -p "$cache"
    local fresh
    fresh=$(mktemp -d "$cache/.debian-XXXXXX")
    make_clean_root "$fresh/root" || { rm -rf "$fresh"; fail "debootstrap failed"; }
    mv "$fresh/root" "$cached"
    rmdir "$fresh"
  fi
  cp -a "$cached" "$scratch/clean"
}

# A command in the copy, with a /proc of its own that goes away with it.
in_clean_root() {
  timeout 120 unshare --mount --pid --fork --kill-child --mount-proc="$scratch/clean/proc" \
    chroot "$scratch/clean" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    MANWIDTH=80 "$@"
}

if [ "$(id -u)" -ne 0 ]; then
  echo "-- dpkg -i on a clean system: skipped (it needs root for chroot)"
  exit 0
fi
echo "-- dpkg -i on a clean $VERSION_CODENAME"
clean_root
cp "$deb" "$scratch/clean/tmp/"
in_clean_root dpkg -i "/tmp/$(basename "$deb")" >"$scratch/dpkg.log" 2>&1 ||
  fail "dpkg -i failed on a clean system: $(cat "$scratch/dpkg.log")"
page=$(in_clean_root man -P cat rumorax 2>&1) || fail "man rumorax failed: $page"
grep -q '^RUMORAX(6)' <<<"$page" || fail "man rumorax shows no page: $page"
grep -q 'rumorax - gossip-weekly front page door' <<<"$page" || fail "man rumorax: $page"
for program in "${programs[@]}"; do
  page=$(in_clean_root man -P cat "$program" 2>&1) || fail "man $program failed: $page"
  grep -q "^${program^^}(1)" <<<"$page" || fail "man $program shows no page: $page"
done
screen=$(in_clean_root rumorax-board --number 5 --name "Pat Caller") ||
  fail "rumorax-board failed on a clean system: $screen"
grep -q 'Issue Number: 5' <<<"$screen" || fail "no issue number on a clean system: $screen"
grep -q 'Pat Caller ' <<<"$screen" || fail "no headline on a clean system: $screen"
# Heart code 2 is WWIV's yellow; no heart code may reach the terminal raw.
grep -q $'\e\\[0;1;33m' <<<"$screen" || fail "no colours on a clean system: $screen"
! grep -q $'\x03' <<<"$screen" || fail "raw heart codes on a clean system: $screen"
echo "installed on a clean $VERSION_CODENAME: the manual pages and the coloured page shown"

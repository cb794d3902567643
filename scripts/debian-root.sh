# Sourced by the suites that install the Debian package (20-board.sh, 25-arm.sh), after
# lib.sh: what a package must hold and how it is checked, and a clean minimal Debian of the
# machine's own release for any architecture, made by debootstrap from the machine's own
# mirror (the release's signature checked with the archive keyring), cached outside the
# checkout and keyed by its recipe, and copied for each use, so the cache never changes. A
# foreign architecture's second stage runs in the chroot through qemu-user's binfmt_misc entry.
. /etc/os-release

# Exactly what the package ships, on every architecture.
package_files=(./usr/ ./usr/bin/ ./usr/bin/rumorax ./usr/bin/rumorax-board ./usr/bin/rumorax-node
               ./usr/libexec/ ./usr/libexec/rumorax/ ./usr/libexec/rumorax/command
               ./usr/share/ ./usr/share/doc/ ./usr/share/doc/rumorax/
               ./usr/share/doc/rumorax/README.md.gz ./usr/share/doc/rumorax/changelog.gz
               ./usr/share/doc/rumorax/copyright
               ./usr/share/lintian/ ./usr/share/lintian/overrides/
               ./usr/share/lintian/overrides/rumorax
               ./usr/share/man/ ./usr/share/man/man1/ ./usr/share/man/man1/rumorax-board.1.gz
               ./usr/share/man/man1/rumorax-node.1.gz
               ./usr/share/man/man6/ ./usr/share/man/man6/rumorax.6.gz)

# check_package DEB ARCH: lintian with no tag at all (not even an informational one: the
# hardening flags are held there), exactly the files meant to ship, the architecture, and the
# dependencies dpkg-shlibdeps found. Ends the script through fail.
check_package() {
  local deb=$1 arch=$2 listed unexpected
  lintian -I --fail-on error,warning,info "$deb" 2>/dev/null || fail "lintian rejects $deb"
  listed=$(dpkg-deb -c "$deb" | awk '{print $NF}' | sort)
  unexpected=$(diff <(printf '%s\n' "${package_files[@]}" | sort) - <<<"$listed") ||
    fail "$deb does not hold exactly the files meant to ship (< missing, > extra):"$'\n'"$unexpected"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$deb is not for $arch"
  grep -q 'libc6' <<<"$(dpkg-deb -f "$deb" Depends)" || fail "$deb does not depend on libc6"
  [ "$(dpkg-deb -f "$deb" Recommends)" = libansilove1 ] || fail "$deb should recommend libansilove1 alone"
}

debian_mirror() {
  apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(IDENTIFIER)' 2>/dev/null |
    awk -v suite="$VERSION_CODENAME" '$2 == suite && $3 == "Packages" {print $1; exit}'
}

# make_clean_root ARCH DIR MIRROR: the recipe, and so part of the cache key.
make_clean_root() {
  local arch=$1 dir=$2 mirror=$3
  if [ "$arch" = "$(dpkg --print-architecture)" ]; then
    debootstrap --variant=minbase --include=man-db "$VERSION_CODENAME" "$dir" "$mirror" >/dev/null
  else
    debootstrap --foreign --arch="$arch" --variant=minbase --include=man-db \
      "$VERSION_CODENAME" "$dir" "$mirror" >/dev/null
    chroot "$dir" /debootstrap/debootstrap --second-stage >/dev/null
  fi
}

# clean_root ARCH DEST: a copy of the cached clean root of that architecture in DEST.
clean_root() {
  local arch=$1 dest=$2
  local cache=${RUMORAX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/rumorax}
  local key suffix=""
  key=$(printf '%s\n%s\n' "$VERSION_CODENAME" "$(declare -f make_clean_root)" | sha256sum | cut -c1-16)
  [ "$arch" = "$(dpkg --print-architecture)" ] || suffix=-$arch
  local cached=$cache/debian-$VERSION_CODENAME$suffix-$key
  if [ ! -d "$cached" ]; then
    local mirror
    mirror=$(debian_mirror)
    [ -n "$mirror" ] || { apt-get update -qq >/dev/null && mirror=$(debian_mirror); }
    [ -n "$mirror" ] || fail "no Debian mirror for $VERSION_CODENAME in the apt sources"
    echo "making a clean $VERSION_CODENAME for $arch in $cached (once)"
    mkdir -p "$cache"
    local fresh
    fresh=$(mktemp -d "$cache/.debian-XXXXXX")
    make_clean_root "$arch" "$fresh/root" "$mirror" || { rm -rf "$fresh"; fail "debootstrap failed"; }
    mv "$fresh/root" "$cached"
    rmdir "$fresh"
  fi
  cp -a "$cached" "$dest"
}

# in_root ROOT COMMAND...: a command in a copy, with a /proc of its own that goes away with it.
in_root() {
  local root=$1
  shift
  timeout 300 unshare --mount --pid --fork --kill-child --mount-proc="$root/proc" \
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    MANWIDTH=80 "$@"
}

# installs_and_shows_page DEB ROOT: dpkg -i into the clean root, then the board's page there,
# in colour.
installs_and_shows_page() {
  local deb=$1 root=$2 screen
  cp "$deb" "$root/tmp/"
  in_root "$root" dpkg -i "/tmp/$(basename "$deb")" >"$root.dpkg.log" 2>&1 ||
    fail "dpkg -i failed on a clean system: $(cat "$root.dpkg.log")"
  screen=$(in_root "$root" rumorax-board --number 5 --name "Pat Caller") ||
    fail "rumorax-board failed on a clean system: $screen"
  grep -q 'Issue Number: 5' <<<"$screen" || fail "no issue number on a clean system: $screen"
  grep -q 'Pat Caller ' <<<"$screen" || fail "no headline on a clean system: $screen"
  # Heart code 2 is WWIV's yellow; no heart code may reach the terminal raw.
  grep -q $'\e\\[0;1;33m' <<<"$screen" || fail "no colours on a clean system: $screen"
  ! grep -q $'\x03' <<<"$screen" || fail "raw heart codes on a clean system: $screen"
}

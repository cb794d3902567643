# Sourced by scripts/suites/60-enigma.sh: ENiGMA½ installed once per tarball and recipe into a
# cache outside the checkout, and scratch instances of it with the test callers and the door's
# menu entries set up as the sysop guide says. An install happens in a temporary directory
# beside its cache entry and is renamed into place only when complete, under a lock, so an
# interrupted or concurrent install is never taken for a finished one.

# The ENiGMA½ tarball: RUMORAX_ENIGMA_SOURCE (the tarball, or a folder holding
# enigma-bbs-<commit>.tar.xz), else the one in ../shared/boards. Prints nothing when there is none.
enigma_source() {
  local place=${RUMORAX_ENIGMA_SOURCE:-../shared/boards}
  if [ -f "$place" ]; then
    echo "$(cd "$(dirname "$place")" && pwd)/$(basename "$place")"
    return
  fi
  local tarball
  tarball=$(ls "$place"/enigma-bbs-*.tar.xz 2>/dev/null | head -n 1)
  [ -n "$tarball" ] && echo "$(cd "$(dirname "$tarball")" && pwd)/$(basename "$tarball")"
  true
}

# Node.js's prefix, whose include/node has the headers native modules build against.
node_prefix() {
  dirname "$(dirname "$(readlink -f "$(command -v node)")")"
}

# What names an install: the tarball's hash, and a hash of the recipe below with the Node.js
# and npm it builds with (native modules are built for one Node.js).
enigma_key() {
  local tarball=$1 recipe
  recipe=$({ declare -f enigma_compile enigma_pin; node --version; npm --version; } |
           sha256sum | cut -c1-12)
  echo "enigma-$(sha256sum "$tarball" | cut -c1-12)-$recipe"
}

# The lock file's changes, in node: two pinned versions the registry does not have (their
# previous releases work), and telnet-socket's dependency on a GitHub fork of buffers that
# cannot be fetched, replaced by the registry's buffers 0.1.1 (the fork's one change is made
# after the install). Their old entries go, so npm resolves them afresh.
enigma_pin() {
  node - <<'EOF'
const fs = require('fs');
const pkg = JSON.parse(fs.readFileSync('package.json'));
pkg.dependencies['telnet-socket'] = '0.2.4';
pkg.dependencies['fatfs-volume-driver'] = '0.0.4';
pkg.overrides = { buffers: '0.1.1' };
fs.writeFileSync('package.json', JSON.stringify(pkg, null, 4));
const lock = JSON.parse(fs.readFileSync('package-lock.json'));
for (const name of ['telnet-socket', 'fatfs-volume-driver', 'buffers'])
    delete lock.packages['node_modules/' + name];
fs.writeFileSync('package-lock.json', JSON.stringify(lock, null, 4));
EOF
}

# The recipe, run in an empty directory: unpack, pin, install the packages from the npm
# registry without running their scripts, make the buffers fork's change, then build the
# native modules from source against the machine's Node.js (Debian's libvips for sharp).
# Each step returns on failure itself, since its caller's `||` turns off errexit.
enigma_compile() {
  local tarball=$1 jobs=$2
  mkdir enigma && tar -xJf "$tarball" -C enigma --strip-components=1 || return 1
  (
    cd enigma || exit 1
    enigma_pin || exit 1
    npm install --omit=dev --ignore-scripts --fetch-retries=0 --no-audit --no-fund \
      >../install.log 2>&1 || exit 1
    sed -i 's/return this\.buffers\[pos\.buf\]\.get(pos\.offset);/return this.buffers[pos.buf][pos.offset];/' \
      node_modules/buffers/index.js &&
    grep -q 'return this.buffers\[pos.buf\]\[pos.offset\];' node_modules/buffers/index.js || exit 1
    npm_config_nodedir=$(node_prefix) npm_config_build_from_source=true JOBS=$jobs \
      npm rebuild better-sqlite3 node-pty ssh2 cpu-features sharp >../rebuild.log 2>&1 || exit 1
    node -e 'for (const m of ["better-sqlite3", "node-pty", "ssh2", "sharp"]) require(m)' \
      >../check.log 2>&1 || exit 1
    # ENiGMA makes every configured path at start-up; this one is in its own tree.
    mkdir -p core/mailers
  ) || return 1
}

# Prints the cache entry for the tarball, installing it first when it is not there yet.
enigma_build() {
  local tarball=$1 cache=${RUMORAX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/rumorax}
  mkdir -p "$cache"
  local entry
  entry=$cache/$(enigma_key "$tarball")
  (
    flock -w 1800 9 || { echo "60-enigma: no lock on $cache/enigma.lock" >&2; exit 1; }
    [ -d "$entry" ] && exit 0
    echo "installing ENiGMA into $entry" >&2
    local work
    work=$(mktemp -d "$entry.partial.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    (cd "$work" && enigma_compile "$tarball" "$(jobs_count)") ||
      { echo "60-enigma: the install failed; its logs: $work/*.log" >&2; trap - EXIT; exit 1; }
    rm -f "$work"/*.log
    mv -T "$work" "$entry"
    trap - EXIT
  ) 9>"$cache/enigma.lock" || return 1
  echo "$entry"
}

# A scratch instance in DIR of the cache entry, telnet on 127.0.0.1:PORT, its door entries
# running PREFIX/bin/rumorax-node with the launcher's options ARGS (a list in ENiGMA's
# configuration, as the sysop guide gives it). The callers come from standard input as
# "alias<TAB>real name<TAB>password"; DIR/users gets "id<TAB>alias<TAB>real name" for each.
enigma_instance() {
  local entry=$1 dir=$2 port=$3 prefix=$4 args=$5 checkout=$PWD
  mkdir -p "$dir/config/menus" "$dir/logs" "$dir/db" "$dir/drop"
  sed -e "s|@INSTANCE@|$dir|g" -e "s|@PORT@|$port|g" tests/enigma/config.hjson.in \
    >"$dir/config/config.hjson"
  sed -e "s|@PREFIX@|$prefix|g" -e "s|@ARGS@|$args|g" tests/enigma/menu.hjson.in \
    >"$dir/config/menus/rumorax.hjson"
  # No achievements: their pop-ups wait for a key wherever they come, the door's page too.
  echo '{ enabled: false }' >"$dir/config/achievements.hjson"
  (cd "$entry/enigma" && node "$checkout/tests/enigma/make_users.js" "$PWD" "$dir/config") \
    >"$dir/users" || { echo "60-enigma: making the users failed" >&2; return 1; }
}

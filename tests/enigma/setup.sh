# Sourced by scripts/suites/60-enigma.sh: ENiGMA½ installed once per tarball and recipe into
# the cache outside the checkout (tests/support/live_board.sh), and scratch instances of it with
# the test callers and the door's menu entries set up as the sysop guide says.

. tests/support/live_board.sh

# The ENiGMA½ source: RUMORAX_ENIGMA_SOURCE (an ENiGMA tree, or a folder holding
# enigma-bbs-<commit>.tar.xz), else the tarball in ../shared/boards. Prints nothing when there
# is none.
enigma_source() {
  board_source "${RUMORAX_ENIGMA_SOURCE:-}" ../shared/boards core/bbs.js 'enigma-bbs-*.tar.xz'
}

# Node.js's prefix, whose include/node has the headers native modules build against.
node_prefix() {
  dirname "$(dirname "$(readlink -f "$(command -v node)")")"
}

# What names an install: the tarball's hash (a tree's commit), and a hash of the recipe below
# with the Node.js and npm it installs with (native modules are built for one Node.js).
enigma_key() {
  local source=$1 recipe name
  recipe=$({ declare -f enigma_compile enigma_pin; node --version; npm --version; } |
           sha256sum | cut -c1-12)
  if [ -f "$source" ]; then
    name=$(sha256sum "$source" | cut -c1-12)
  else
    name=$(source_commit "$source" enigma-bbs-)
  fi
  echo "enigma-$name-$recipe"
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

# The recipe, run in an empty directory: unpack (or copy) the source, pin, install the packages from the npm
# registry without running their scripts, make the buffers fork's change, then build the
# native modules from source against the machine's Node.js (Debian's libvips for sharp).
# Each step returns on failure itself, since its caller's `||` turns off errexit.
enigma_compile() {
  local source=$1 jobs=$2
  mkdir enigma || return 1
  if [ -f "$source" ]; then
    tar -xJf "$source" -C enigma --strip-components=1 || return 1
  else
    cp -r "$source"/. enigma/ && rm -rf enigma/node_modules || return 1
  fi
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

# Prints the cache entry for the source, installing it first when it is not there yet.
enigma_build() {
  cached_build 60-enigma "$(enigma_key "$1")" enigma_compile "$1"
}

# A scratch instance in DIR of the cache entry, telnet on 127.0.0.1:PORT, its door entries
# running PREFIX/bin/rumorax-node as the sysop guide gives them. The callers come from standard
# input as
# "alias<TAB>real name<TAB>password"; DIR/users gets "id<TAB>alias<TAB>real name" for each.
enigma_instance() {
  local entry=$1 dir=$2 port=$3 prefix=$4 checkout=$PWD
  mkdir -p "$dir/config/menus" "$dir/logs" "$dir/db" "$dir/drop"
  sed -e "s|@INSTANCE@|$dir|g" -e "s|@PORT@|$port|g" tests/enigma/config.hjson.in \
    >"$dir/config/config.hjson"
  sed -e "s|@PREFIX@|$prefix|g" tests/enigma/menu.hjson.in \
    >"$dir/config/menus/rumorax.hjson"
  # No achievements: their pop-ups wait for a key wherever they come, the door's page too.
  echo '{ enabled: false }' >"$dir/config/achievements.hjson"
  (cd "$entry/enigma" && node "$checkout/tests/enigma/make_users.js" "$PWD" "$dir/config") \
    >"$dir/users" || { echo "60-enigma: making the users failed" >&2; return 1; }
}

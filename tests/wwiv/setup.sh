# Sourced by scripts/suites/50-wwiv.sh: a WWIV 5 built once per source commit into the cache
# outside the checkout (tests/support/live_board.sh), and scratch instances of it with the
# test callers and the door's chains set up as the sysop guide says.

. tests/support/live_board.sh

# The WWIV source: a directory named by RUMORAX_WWIV_SOURCE (a WWIV tree, or a folder holding
# wwiv-<commit>.tar.xz), else the tarball in ../shared/boards. Prints nothing when there is none.
wwiv_source() {
  board_source "${RUMORAX_WWIV_SOURCE:-}" ../shared/boards bbs/bbs.cpp 'wwiv-*.tar.xz'
}

# What names a build: the source's commit and a hash of the recipe below and the compiler.
wwiv_key() {
  local recipe
  recipe=$({ declare -f wwiv_compile; g++ -dumpfullversion; } | sha256sum | cut -c1-12)
  echo "wwiv-$(source_commit "$1" wwiv-)-$recipe"
}

# The recipe, run in an empty directory: unpack (or point at) the source, configure and build
# what the tests use, and keep the programs, the data archives, the headers and the libraries
# the user maker links against. Each step returns on failure itself, since its caller's `||`
# turns off errexit. No SSH (cryptlib) since the callers come over telnet. Debian
# needs two fixes from outside the tree: its cereal has no bundled rapidjson, which WWIV
# includes by cereal's path, and its cpp-httplib is a compiled library whose macros change
# class layouts.
wwiv_compile() {
  local source=$1 jobs=$2 tree=$1
  if [ -f "$source" ]; then
    mkdir src && tar -xJf "$source" -C src --strip-components=1 || return 1
    tree=$PWD/src
  fi
  mkdir -p shim/cereal/external && ln -s /usr/include/rapidjson shim/cereal/external/rapidjson &&
  cmake -S "$tree" -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE= \
    -DWWIV_BUILD_TESTS=OFF -DWWIV_SSH_CRYPTLIB=OFF \
    -DCMAKE_CXX_FLAGS="-I$PWD/shim $(pkg-config --cflags cpp-httplib)" \
    -DCMAKE_CXX_STANDARD_LIBRARIES="$(pkg-config --libs cpp-httplib)" >configure.log || return 1
  local archives=(data inifiles gfiles menus scripts zip-city regions unix)
  cmake --build build -j "$jobs" --target bbs wwivconfig "${archives[@]/%/_archive}" \
    >build.log || return 1
  mkdir -p wwiv lib include &&
  cp build/bbs/bbs build/wwivconfig/wwivconfig build/release/*.zip wwiv/ &&
  cp build/sdk/libsdk.a build/core/libcore.a build/local_io/liblocal_io.a \
     build/localui/liblocalui.a lib/ &&
  (cd "$tree" && find . -path ./deps -prune -o -name '*.h' -exec cp --parents -t "$OLDPWD/include" {} +) &&
  cp -r shim/cereal include/ || return 1
  rm -rf build src
}

# Prints the cache entry for the source, building it first when it is not there yet.
wwiv_build() {
  cached_build 50-wwiv "$(wwiv_key "$1")" wwiv_compile "$1"
}

# make_users, compiled against the cache entry's headers and libraries.
wwiv_user_maker() {
  local entry=$1 out=$2
  g++ -std=c++20 -O1 -DFMT_HEADER_ONLY=1 -I "$entry/include" -o "$out" tests/wwiv/make_users.cpp \
    "$entry"/lib/{libsdk,liblocal_io,liblocalui,libcore}.a -lncursesw
}

# A scratch instance in DIR: WWIV's own initialisation, the callers read from standard input
# by make_users, and the door's chains set up as the sysop guide gives them for WWIV 5 (B)
# Filename with the installed program's full path from BIN and --pause, E) Exec Mode STDIO,
# F) Launch From the temp directory, L) Pause after No, H) Multi user Yes, so that two nodes run
# it at once):
#   1  the launcher, as the guide says
#   2  the door itself
#   3  the launcher with no pause at all, which leaves the page cleared from the screen
#   4  the launcher without --pause and WWIV's own "Pause after" instead, which keeps the page
#      on screen too, as long as WWIV has not lost the setting (see the guide)
wwiv_instance() {
  local entry=$1 dir=$2 user_maker=$3 bin=$4
  mkdir -p "$dir"
  cp "$entry"/wwiv/* "$dir/"
  (cd "$dir" && ./wwivconfig --initialize </dev/null >initialize.log 2>&1) ||
    { echo "50-wwiv: wwivconfig --initialize failed: $dir/initialize.log" >&2; return 1; }
  "$user_maker" "$dir" || return 1
  local chain='"exec_mode": "STDIO", "dir": "temp", "multi_user": true, "ansi": false,
      "local_only": false, "acs": "", "regby": [], "usage": 0, "local_console_cp437": false'
  cat >"$dir/data/chains.json" <<EOF
{"version": 1, "chains": [
  {"filename": "$bin/rumorax-node --board wwiv --pause", "description": "Rumorax Trash",
   "pause": false, $chain},
  {"filename": "$bin/rumorax", "description": "Rumorax Trash, the door alone",
   "pause": true, $chain},
  {"filename": "$bin/rumorax-node --board wwiv", "description": "Rumorax Trash, no pause after",
   "pause": false, $chain},
  {"filename": "$bin/rumorax-node --board wwiv", "description": "Rumorax Trash, WWIV's pause",
   "pause": true, $chain}
]}
EOF
}

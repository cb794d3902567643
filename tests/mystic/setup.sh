# Sourced by scripts/suites/55-mystic.sh: Mystic 1.10 built once per source commit into the
# cache outside the checkout (tests/support/live_board.sh), and scratch instances of it: the
# configuration, theme, users and menus written directly, since the installer's data archive is
# not in Mystic's repository.

. tests/support/live_board.sh

# The Mystic source: a directory named by RUMORAX_MYSTIC_SOURCE (a Mystic tree, or a folder
# holding mysticbbs-<commit>.tar.xz), else the tarball in ../shared/boards. Prints nothing when
# there is none.
mystic_source() {
  board_source "${RUMORAX_MYSTIC_SOURCE:-}" ../shared/boards mystic/mystic.pas 'mysticbbs-*.tar.xz'
}

# What names a build: the source's commit and a hash of the recipe below and the compilers.
mystic_key() {
  local recipe
  recipe=$({ declare -f mystic_compile; fpc -iV; gcc -dumpfullversion; } | sha256sum | cut -c1-12)
  echo "mystic-$(source_commit "$1" mysticbbs-)-$recipe"
}

# The recipe, run in an empty directory: a copy of the source, Mystic's four fixes for Debian's
# Free Pascal 3.2, the BBS (one node a process) and its internet server MIS, then what an
# instance needs: both programs, the default theme's prompts, and the record layouts the
# instance maker is compiled against. The fixes: FPC 3 has no `Shell` in unit Unix (`fpSystem`
# runs the same /bin/sh -c); eight sources were stored as UTF-8 by the commit that added the
# licence notices, so a CP437 character literal no longer fits a Char (ISO-8859-1 gives the
# bytes back); MIS links m_resolve_address.o, which the tree has only as C source; and theme
# prompt 515 (an e-mail address already in use), required since commit 9979afe, was never added
# to default.txt, without which Mystic halts at log-on.
mystic_compile() {
  local source=$1
  mkdir src || return 1
  if [ -f "$source" ]; then
    tar -xJf "$source" -C src --strip-components=1 || return 1
  else
    cp -r "$source"/. src/ || return 1
  fi
  local name
  for name in 109to110 bbs_ansi_menuform bbs_cfg_echomail bbs_cfg_menuedit bbs_cfg_msgbase \
              bbs_cfg_theme mide mystpack; do
    iconv -f UTF-8 -t ISO-8859-1 -o src/mystic/$name.pas.latin1 src/mystic/$name.pas &&
      mv src/mystic/$name.pas.latin1 src/mystic/$name.pas || return 1
  done
  sed -i 's/Result := Shell *(Command);/Result := fpSystem(Command);/' \
    src/mystic/bbs_common.pas src/mystic/bbs_database.pas || return 1
  grep -q 'fpSystem(Command)' src/mystic/bbs_common.pas &&
    grep -q 'fpSystem(Command)' src/mystic/bbs_database.pas || return 1
  gcc -O2 -c -o src/mdl/m_resolve_address.o src/mdl/m_resolve_address.c >gcc.log 2>&1 || return 1
  (cd src/mystic && fpc -O2 -Fi../mdl -Fu../mdl mystic.pas && fpc -O2 -Fi../mdl -Fu../mdl mis.pas) \
    >fpc.log 2>&1 || return 1
  mkdir -p mystic include &&
  cp src/mystic/mystic src/mystic/mis mystic/ &&
  cp src/mystic/records.pas src/mdl/m_ops.pas include/ &&
  { cat src/mystic/default.txt &&
    printf '\r\n%s\r\n%s\r\n' '; E-mail address already used by another user' \
      '515 |CR|12That e-mail address is already in use.'; } >mystic/default.txt || return 1
  rm -rf src
}

# Prints the cache entry for the source, building it first when it is not there yet.
mystic_build() {
  cached_build 55-mystic "$(mystic_key "$1")" mystic_compile "$1"
}

# make_instance, compiled against the cache entry's record layouts into OUT.
mystic_instance_maker() {
  local entry=$1 out=$2 work
  work=$(mktemp -d)
  fpc -O2 -Fi"$entry/include" -FU"$work" -o"$out" tests/mystic/make_instance.pas \
    >"$work/fpc.log" 2>&1 || { cat "$work/fpc.log" >&2; rm -rf "$work"; return 1; }
  rm -rf "$work"
}

# A scratch instance in DIR from the cache entry: the directories Mystic checks at start, its
# programs (MIS starts ./mystic from its own directory), the default theme's prompts, the
# records make_instance writes (PORT, NODES, and the users on standard input), and a display
# file holding Mystic's pause code for a menu item to show. The menus are the suite's own.
mystic_instance() {
  local entry=$1 dir=$2 maker=$3 port=$4 nodes=$5
  mkdir -p "$dir"/{data,logs,msgs,attach,scripts,qwk,semaphore,inbound,outbound,menus,text} &&
  cp "$entry"/mystic/{mystic,mis} "$dir/" &&
  cp "$entry/mystic/default.txt" "$dir/data/" &&
  printf '|PA' >"$dir/text/rumorax-pause.asc" &&
  "$maker" "$dir" "$port" "$nodes" || { echo "55-mystic: no instance in $dir" >&2; return 1; }
}

# A menu file's head (Mystic's text menu format, bbs_menudata.pas): DESCRIPTION, then the
# header shown above the items and the prompt after them. A standard menu, one column, keys
# echoed in upper case, each key acting at once.
mystic_menu_head() {
  local description=$1 header=$2 prompt=$3
  printf '%s\n' "$description" "" "" 00110000000000000000 "" "" "$header" "$prompt" "" 0 0 "" "" ""
}

# One menu item: KEY, its TEXT in the menu, then COMMAND DATA pairs, run in order on the key.
# Data longer than Mystic's 160 characters would be cut without a word, so it fails here.
mystic_menu_item() {
  local key=$1 text=$2
  shift 2
  printf '%s\n' "$text" "" "" "$key" "" 10000000000000000000 0 0 0 "" "" "" 0 0 0 0 0 0 0 0 0 0 \
    $(($# / 2))
  while [ $# -ge 2 ]; do
    [ ${#2} -le 160 ] || { echo "55-mystic: menu data over 160 characters: $2" >&2; return 1; }
    printf '%s\n' "$1" "" "$2" 0 "" ""
    shift 2
  done
}

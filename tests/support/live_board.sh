# Sourced by the live-board suites: a board built once per source and recipe into a cache outside
# the checkout (RUMORAX_CACHE, by default ~/.cache/rumorax), and the door and its launcher
# installed from this checkout; and the scripted callers, run several at a time and counted. A
# build happens in a temporary directory beside its cache entry and is renamed into place only
# when its recipe succeeded, under a lock, so an interrupted or concurrent build is never taken
# for a finished one.

# board_source ENV-VALUE DEFAULT-PLACE MARKER PATTERN: the board's source, as a directory or a
# tarball. A place holding MARKER is a source tree; else the first file matching PATTERN there.
# Prints nothing when there is none.
board_source() {
  local place=${1:-$2} marker=$3 pattern=$4
  if [ -f "$place/$marker" ]; then
    (cd "$place" && pwd)
    return
  fi
  local tarball
  tarball=$(ls "$place"/$pattern 2>/dev/null | head -n 1)
  [ -n "$tarball" ] && echo "$(cd "$(dirname "$tarball")" && pwd)/$(basename "$tarball")"
  true
}

# without_source SUITE MISSING: ends a suite whose board's source is not there: skipped with
# one line, except under CI, where the board must be tested.
without_source() {
  [ -z "${CI:-}" ] || { echo "$1: $2" >&2; exit 1; }
  echo "$1: skipped: $2"
  exit 0
}

# source_commit SOURCE PREFIX: what names a source: the commit in a tarball's name
# (PREFIX<commit>.tar.xz), a git tree's HEAD, or else a hash of the tree's files.
source_commit() {
  local source=$1 prefix=$2 commit
  if [ -f "$source" ]; then
    commit=$(basename "$source" .tar.xz)
    echo "${commit#"$prefix"}"
  elif commit=$(git -C "$source" rev-parse --short=12 HEAD 2>/dev/null); then
    echo "$commit"
  else
    echo "tree-$(cd "$source" && find . -type f -print0 | sort -z | xargs -0 sha256sum |
                 sha256sum | cut -c1-12)"
  fi
}

# cached_build SUITE KEY RECIPE SOURCE: prints the cache entry named KEY, first running
# `RECIPE SOURCE JOBS` in an empty directory when the entry is not there yet. The recipe leaves
# its logs as *.log in that directory; they are kept, and named, when it fails.
cached_build() {
  local suite=$1 key=$2 recipe=$3 source=$4
  local cache=${RUMORAX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/rumorax}
  mkdir -p "$cache"
  local entry=$cache/$key
  (
    flock -w 1800 9 || { echo "$suite: no lock on $cache/${key%%-*}.lock" >&2; exit 1; }
    [ -d "$entry" ] && exit 0
    echo "building $key into $entry" >&2
    local work
    work=$(mktemp -d "$entry.partial.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    (cd "$work" && "$recipe" "$source" "$(jobs_count)") ||
      { echo "$suite: the build failed; its logs: $work/*.log" >&2; trap - EXIT; exit 1; }
    rm -f "$work"/*.log
    mv -T "$work" "$entry"
    trap - EXIT
  ) 9>"$cache/${key%%-*}.lock" || return 1
  echo "$entry"
}

# install_door SUITE BUILD PREFIX: the door and its launcher from this checkout, a Release build
# without tests in BUILD (the suite's own), installed into PREFIX as a sysop would.
install_door() {
  local suite=$1 build=$2 prefix=$3 program
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUMORAX_TESTS=OFF >/dev/null &&
  cmake --build "$build" -j "$(jobs_count)" >/dev/null &&
  cmake --install "$build" --prefix "$prefix" >/dev/null || return 1
  for program in rumorax rumorax-node; do
    [ -x "$prefix/bin/$program" ] || { echo "$suite: no bin/$program installed" >&2; return 1; }
  done
}

# The scripted callers of a suite, several at a time, each a program that prints one line (ok or
# FAIL) and exits 0 when its call was right. spawn_caller LOG COMMAND... starts one in the
# background, its line kept in LOG.result; finish_callers KIND waits for every caller started
# since the last, counts them in passed and failed (a caller of KIND page also in page_sessions
# and, when right, pages) and prints their lines in the order they were started; stop_callers,
# for a suite's exit trap, ends any still running.
callers=() results=() passed=0 failed=0 pages=0 page_sessions=0
spawn_caller() {
  local log=$1
  shift
  "$@" >"$log.result" &
  callers+=($!)
  results+=("$log.result")
}
finish_callers() {
  local pid kind=$1
  for pid in "${callers[@]}"; do
    [ "$kind" = page ] && page_sessions=$((page_sessions + 1))
    if wait "$pid"; then
      passed=$((passed + 1))
      [ "$kind" = page ] && pages=$((pages + 1))
    else
      failed=$((failed + 1))
    fi
  done
  cat "${results[@]}"
  callers=() results=()
}
stop_callers() {
  local pid
  for pid in "${callers[@]}"; do kill "$pid" 2>/dev/null || true; done
}

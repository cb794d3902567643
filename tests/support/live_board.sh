# Sourced by suites that run scripted callers several at a time and count them.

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

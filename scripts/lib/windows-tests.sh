#!/usr/bin/env bash
# Runs the Windows forms' test executable under wine in a private, throwaway prefix:
#   scripts/lib/windows-tests.sh EXE JUNIT_FILE [SECONDS]
# The prefix, its user profile and everything wine writes live in one temporary folder that is
# removed afterwards. The prefix's wineserver is started here and ended by its PID; the test
# executable gets SECONDS (default 300, creating the prefix takes about 8 s of them).
set -uo pipefail
exe=$(realpath "$1")
junit=$(realpath -m "$2")
limit=${3:-300}
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

run_dir=$(mktemp -d "${TMPDIR:-/tmp}/vorntext-windows.XXXXXX")
export WINEPREFIX=$run_dir/prefix
export HOME=$run_dir/home
export WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installer prompt while the prefix is created: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX" "$HOME"

server_pid=""
test_pid=""
cleanup() {
  [ -n "$test_pid" ] && kill -TERM "$test_pid" 2>/dev/null
  if [ -n "$server_pid" ]; then
    # Ends what still runs in this prefix (wine's own services), then the server itself.
    "$WINESERVER" -k 2>/dev/null
    for _ in $(seq 50); do
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
  fi
  rm -rf "$run_dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

"$WINESERVER" --foreground --persistent &
server_pid=$!

rm -f "$junit"
start=$SECONDS
# Wine sees this machine's root folder as drive Z:.
timeout --kill-after=10 "$limit" "$WINE" "$exe" --gtest_output="xml:Z:$junit" &
test_pid=$!
wait "$test_pid"
status=$?
test_pid=""
echo "wine ran the Windows tests in $((SECONDS - start)) s (exit status $status)"
[ "$status" = 124 ] && echo "the Windows tests did not end within $limit s"
exit "$status"

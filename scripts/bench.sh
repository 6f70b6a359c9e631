#!/usr/bin/env bash
# Prints the benchmarks, one section per figure: "name: value (ratio x.xx to floor)", and at the
# end one table of every figure with its floor, ratio and target (scripts/bench/table.mjs).
# Sections are independent; each one runs on its own and failing one does not stop the rest.
#   scripts/bench.sh [SECTION...]   only these sections (engine, sizes, lookup, executable,
#                                   startup, bridge); all of them by default
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/deps.sh
vorntext_require_node || exit 1
vorntext_install_npm || exit 1

# The same service origins as scripts/test.sh, so that building here does not rebuild the page
# the tests use, and so that nothing a benchmark does can reach beyond loopback.
export VITE_VORNTEXT_WEB_SERVICE=http://127.0.0.1:47831
export VITE_VORNTEXT_TRANSLATION_SERVICE=http://127.0.0.1:47832

VORNTEXT_BENCH_RECORD=$(mktemp "${TMPDIR:-/tmp}/vorntext-bench.XXXXXX")
export VORNTEXT_BENCH_RECORD
trap 'rm -f "$VORNTEXT_BENCH_RECORD"' EXIT

status=0
failed=()
wanted=("$@")
# section NAME TITLE CMD...: runs CMD unless other sections were asked for.
section() {
  local name=$1 title=$2
  shift 2
  if [ "${#wanted[@]}" -gt 0 ] && [[ " ${wanted[*]} " != *" $name "* ]]; then return 0; fi
  echo "== $title"
  if ! "$@"; then
    status=1
    failed+=("$name")
  fi
}

section engine "text engine" node scripts/bench/engine.mjs

# The asset benchmarks run against the table built into the program: build it if needed.
asset_bench() {
  { [ -f build/CMakeCache.txt ] || cmake --preset test >/dev/null; } &&
    cmake --build build --target vorntext_asset_bench -j"$(nproc)" >/dev/null &&
    ./build/vorntext_asset_bench "$1"
}

section sizes "page script size" asset_bench sizes
section lookup "asset lookup and decompression per request" asset_bench lookup
section executable "executable size (release build)" ./scripts/bench/executable.sh

# Start-up needs the test build (its trace marks the first rendered frame) and a display.
startup_bench() {
  { [ -f build/CMakeCache.txt ] || cmake --preset test >/dev/null; } &&
    if ! grep -q '^VORNTEXT_TEST_BUILD:BOOL=ON' build/CMakeCache.txt; then
      echo "start-up: needs the test build (cmake --preset test)" >&2
      return 1
    fi &&
    cmake --build build --target vorntext -j"$(nproc)" >/dev/null &&
    ./scripts/desktop-session.sh node scripts/bench/startup.mjs
}

section startup "start-up time and memory" startup_bench

# The bridge round trip needs the test build (its trace stamps each message) and a display.
bridge_bench() {
  { [ -f build/CMakeCache.txt ] || cmake --preset test >/dev/null; } &&
    if ! grep -q '^VORNTEXT_TEST_BUILD:BOOL=ON' build/CMakeCache.txt; then
      echo "bridge: needs the test build (cmake --preset test)" >&2
      return 1
    fi &&
    cmake --build build --target vorntext -j"$(nproc)" >/dev/null &&
    ./scripts/desktop-session.sh node scripts/bench/bridge.mjs
}

section bridge "command bridge round trip" bridge_bench

# The summon key needs the program and a display; the test build lets WebDriver drive its page.
hotkey_bench() {
  { [ -f build/CMakeCache.txt ] || cmake --preset test >/dev/null; } &&
    if ! grep -q '^VORNTEXT_TEST_BUILD:BOOL=ON' build/CMakeCache.txt; then
      echo "hot-key: needs the test build (cmake --preset test)" >&2
      return 1
    fi &&
    cmake --build build --target vorntext -j"$(nproc)" >/dev/null &&
    ./scripts/desktop-session.sh node scripts/bench/hotkey.mjs
}

section hotkey "summon key to page" hotkey_bench

echo "== all figures"
node scripts/bench/table.mjs "$VORNTEXT_BENCH_RECORD" "${failed[@]}"
exit "$status"

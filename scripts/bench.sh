#!/usr/bin/env bash
# Prints the benchmarks, one section per figure: "name: value (ratio x.xx to floor)", and at the
# end one table of every figure with its floor, ratio and target (scripts/bench/table.mjs).
# Sections are independent; each one runs on its own and failing one does not stop the rest.
#   scripts/bench.sh [SECTION...]   only these sections (engine, sizes, lookup, executable,
#                                   startup, repaint, bridge, hotkey, summon, soak,
#                                   look); all of them by default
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

# These run the test build (its traces stamp the first rendered frame, bridge messages and hot-key
# presses on the program's clock) inside the headless desktop.
desktop_bench() {
  { [ -f build/CMakeCache.txt ] || cmake --preset test >/dev/null; } &&
    if ! grep -q '^VORNTEXT_TEST_BUILD:BOOL=ON' build/CMakeCache.txt; then
      echo "$1: needs the test build (cmake --preset test)" >&2
      return 1
    fi &&
    cmake --build build --target vorntext vorntext_pixel_clock vorntext_summon_floor vorntext_startup_floor -j"$(nproc)" >/dev/null &&
    ./scripts/desktop-session.sh node "scripts/bench/$1.mjs"
}

section startup "start-up time and memory" desktop_bench startup
section repaint "input to pixels and idle CPU" desktop_bench repaint
section bridge "command bridge round trip" desktop_bench bridge
section hotkey "summon key to page" desktop_bench hotkey
section summon "summon hot-key to the output's pixels" desktop_bench summon
section soak "soak: bridge calls and summon presses" desktop_bench soak
section look "the look kept: settled screens against their reference pictures" desktop_bench look

echo "== all figures"
node scripts/bench/table.mjs "$VORNTEXT_BENCH_RECORD" "${failed[@]}"
exit "$status"

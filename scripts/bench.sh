#!/usr/bin/env bash
# Prints the benchmarks, one section per figure: "name: value (ratio x.xx to floor)".
# Sections are independent; each one runs on its own and failing one does not stop the rest.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/deps.sh
vorntext_require_node || exit 1
vorntext_install_npm || exit 1

status=0

echo "== text engine"
node scripts/bench/engine.mjs || status=1

# The asset benchmarks run against the table built into the program: build it if needed.
asset_bench() {
  { [ -f build/CMakeCache.txt ] || cmake --preset test >/dev/null; } &&
    cmake --build build --target vorntext_asset_bench -j"$(nproc)" >/dev/null &&
    ./build/vorntext_asset_bench "$1"
}

echo "== page script size"
asset_bench sizes || status=1

echo "== asset lookup and decompression per request"
asset_bench lookup || status=1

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

echo "== start-up time and memory"
startup_bench || status=1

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

echo "== command bridge round trip"
bridge_bench || status=1

exit "$status"

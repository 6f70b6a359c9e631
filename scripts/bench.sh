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

exit "$status"

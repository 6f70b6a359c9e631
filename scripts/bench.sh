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

exit "$status"

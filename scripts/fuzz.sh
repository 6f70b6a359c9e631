#!/usr/bin/env bash
# Builds the bridge's libFuzzer target with Debian's clang and runs it.
#   scripts/fuzz.sh [SECONDS]   (default 60; the test command runs it for a few seconds)
# New inputs go to build/fuzz/corpus (the seed corpus in tests/fuzz stays as committed); a crash
# leaves its input in build/fuzz/ and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN=${1:-60}
OUT=build/fuzz
mkdir -p "$OUT/corpus"
# shellcheck disable=SC2046
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -Isrc $(pkg-config --cflags glib-2.0) \
    tests/fuzz/bridge_fuzz.cpp src/runtime/bridge.cpp src/runtime/origin.cpp src/shell/credential_codec.cpp \
    $(pkg-config --libs glib-2.0) -o "$OUT/bridge_fuzz"
"$OUT/bridge_fuzz" -max_total_time="$SECONDS_TO_RUN" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$OUT/" -print_final_stats=1 "$OUT/corpus" tests/fuzz/bridge_corpus

#!/usr/bin/env bash
# Installs what is missing, builds the shipped program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/deps.sh
vorntext_install_packages "${VORNTEXT_APT_BUILD[@]}" "${VORNTEXT_APT_FONTS[@]}"
vorntext_install_npm
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"
exec ./build/vorntext "$@"

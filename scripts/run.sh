#!/usr/bin/env bash
# Installs what is missing, builds the shipped program and starts it.
set -euo pipefail
# VornText is a window: without a desktop to show it on there is nothing to build for.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "VornText needs a graphical session: neither DISPLAY nor WAYLAND_DISPLAY is set." >&2
    echo "Start it from a terminal inside your desktop session." >&2
    exit 1
fi
cd "$(dirname "$0")/.."
source scripts/lib/deps.sh
vorntext_install_packages "${VORNTEXT_APT_BUILD[@]}" "${VORNTEXT_APT_FONTS[@]}"
vorntext_install_npm
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"
exec ./build/vorntext "$@"

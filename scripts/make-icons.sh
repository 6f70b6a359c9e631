#!/usr/bin/env bash
# Renders every icon from the one drawing icons/source/vorntext.svg:
#   icons/32x32.png, icons/128x128.png, icons/128x128@2x.png (256 x 256, for double-density
#   screens), icons/icon.icns, icons/icon.ico and the page's logo ui/public/favicon.png (48 x 48).
# The results are committed; the build uses them and never runs this script.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/deps.sh
vorntext_install_packages "${VORNTEXT_APT_ICONS[@]}"

SOURCE=icons/source/vorntext.svg
# Debian's ImageMagick by its full path: another "convert" may come first on PATH.
CONVERT=/usr/bin/convert
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

render() { # size out
  rsvg-convert --width "$1" --height "$1" --keep-aspect-ratio --format png --output "$WORK/raw.png" "$SOURCE"
  # Plain 8-bit RGBA, no timestamps or other chunks that would change on every run.
  "$CONVERT" "$WORK/raw.png" -strip -define png:color-type=6 -define png:bit-depth=8 "PNG32:$2"
}

for size in 16 24 32 48 64 128 256 512 1024; do
  render "$size" "$WORK/$size.png"
done

cp "$WORK/32.png" icons/32x32.png
cp "$WORK/128.png" icons/128x128.png
cp "$WORK/256.png" icons/128x128@2x.png
cp "$WORK/48.png" ui/public/favicon.png
"$CONVERT" "$WORK/16.png" "$WORK/24.png" "$WORK/32.png" "$WORK/48.png" "$WORK/64.png" "$WORK/256.png" \
  -strip icons/icon.ico
png2icns icons/icon.icns "$WORK/16.png" "$WORK/32.png" "$WORK/48.png" "$WORK/128.png" "$WORK/256.png" \
  "$WORK/512.png" "$WORK/1024.png" >/dev/null

file icons/32x32.png icons/128x128.png icons/128x128@2x.png icons/icon.icns icons/icon.ico ui/public/favicon.png

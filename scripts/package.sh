#!/usr/bin/env bash
# Builds the shipped program and a Debian package of it, and prints the package's path as its last
# line. The page is built with the service origins of this environment (VITE_VORNTEXT_WEB_SERVICE,
# VITE_VORNTEXT_TRANSLATION_SERVICE; see README.md), as ./scripts/run.sh does. The build has a
# folder of its own (build-package/, with its own page folder), so the test build in build/ and
# its page stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/deps.sh
vorntext_require_node
vorntext_install_packages "${VORNTEXT_APT_BUILD[@]}" "${VORNTEXT_APT_FONTS[@]}" "${VORNTEXT_APT_PACKAGE[@]}"
vorntext_install_npm

DIR=build-package
recommends=$(
  IFS=,
  echo "${VORNTEXT_APT_FONTS[*]}"
)
cmake --preset release -B "$DIR" -DVORNTEXT_PAGE_DIR="$PWD/$DIR/dist" \
  -DVORNTEXT_PACKAGE_RECOMMENDS="${recommends//,/, }" >/dev/null
cmake --build "$DIR" -j"$(nproc)" >/dev/null
rm -rf "$DIR/package"
(cd "$DIR" && cpack -G DEB >/dev/null)
deb=$(find "$PWD/$DIR/package" -maxdepth 1 -name '*.deb' -print)
[ -f "$deb" ] || {
  echo "no package was made" >&2
  exit 1
}
echo "$deb"

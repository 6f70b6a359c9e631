#!/usr/bin/env bash
# Size of the shipped program: build/vorntext as the release preset builds it, as built and
# stripped. It is built in a folder of its own (build-release/) so that the test build in build/
# stays as it is. The page folder dist/ is shared by both builds: the release page is built
# without the tests' service origins, and dist/ is built again afterwards with the settings of
# this environment, as the test build packed it.
set -euo pipefail
cd "$(dirname "$0")/../.."
DIR=build-release
LIMIT=$((3 * 1024 * 1024))

restore_page() { npm run --silent build >/dev/null 2>&1 || echo "could not rebuild dist/" >&2; }
trap restore_page EXIT
release() { env -u VITE_VORNTEXT_WEB_SERVICE -u VITE_VORNTEXT_TRANSLATION_SERVICE "$@"; }
release cmake --preset release -B "$DIR" >/dev/null
release cmake --build "$DIR" --target vorntext -j"$(nproc)" >/dev/null

stripped=$(mktemp)
strip -o "$stripped" "$DIR/vorntext"
built_size=$(stat -c %s "$DIR/vorntext")
stripped_size=$(stat -c %s "$stripped")
rm -f "$stripped"

report() {
  local name=$1 size=$2
  echo "$name: $size bytes ($(awk "BEGIN { printf \"%.2f\", $size / 1048576 }") MB; ratio $(awk "BEGIN { printf \"%.2f\", $size / $LIMIT }") to the 3 MB limit)"
  node --input-type=module -e "
    import { record } from './scripts/bench/lib/record.mjs';
    const size = $size / 1048576;
    record({ name: '$name', value: size, unit: 'MB', ratio: size / 3, limit: 1, target: '< 3 MB' });"
}
report "executable, release build" "$built_size"
report "executable, release build, stripped" "$stripped_size"

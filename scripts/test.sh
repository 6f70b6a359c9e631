#!/usr/bin/env bash
# Installs what is missing, builds the test build and runs every test layer:
#   1. static checks (eslint, prettier, clang-format, clang-tidy)
#   2. host unit tests (GoogleTest through ctest), and the Windows forms cross-built with
#      MinGW-w64 and run under wine against its Credential Manager and registry
#   3. page unit and component tests (Vitest)
#   4. the page in a real browser with a fake host (Playwright + Debian chromium)
#   5. the real program end to end inside a private headless desktop (WebKitWebDriver), on X11
#      and on Wayland
#   6. the Debian package (scripts/package.sh) checked by lintian and the validators, installed
#      with apt into a fresh minimal Debian root of this machine's release, shown on the headless
#      desktop, switched to start at login and purged
# and ends with one line "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
source scripts/lib/deps.sh
vorntext_require_node || exit 1
vorntext_install_packages "${VORNTEXT_APT_BUILD[@]}" "${VORNTEXT_APT_FONTS[@]}" "${VORNTEXT_APT_TEST[@]}" || exit 1
vorntext_install_npm || exit 1

# The test build's page talks to the tests' local stand-in of the cloud services
# (tests/doubles/cloud-service.mjs), which the browser and end-to-end tests start on these ports.
# They are picked afresh for each run, so that runs side by side on one machine do not collide.
read -r web_port translation_port < <(node scripts/lib/free-ports.mjs 2)
export VITE_VORNTEXT_WEB_SERVICE=http://127.0.0.1:$web_port
export VITE_VORNTEXT_TRANSLATION_SERVICE=http://127.0.0.1:$translation_port

RESULTS="$ROOT/build/test-results"
rm -rf "$RESULTS"
mkdir -p "$RESULTS"
JOBS=$(nproc)

# A step that is not a test runner still counts: it becomes one test case of its own.
step() {
  local name=$1
  shift
  echo "== $name"
  local start=$SECONDS
  if "$@" >"$RESULTS/$name.log" 2>&1; then
    echo "   ok ($((SECONDS - start)) s)"
    echo "pass $name" >>"$RESULTS/steps.txt"
    return 0
  fi
  echo "   FAILED ($((SECONDS - start)) s); last lines of $RESULTS/$name.log:"
  tail -n 40 "$RESULTS/$name.log" | sed 's/^/   | /'
  echo "fail $name" >>"$RESULTS/steps.txt"
  return 1
}

build_ok=1
step build bash -c 'cmake --preset test && cmake --build --preset test -j'"$JOBS" || build_ok=0

step lint-page bash -c 'npx eslint --no-error-on-unmatched-pattern ui tests scripts && npx prettier --check --no-error-on-unmatched-pattern "ui/**/*.{ts,tsx,css}" "tests/**/*.{mjs,ts}"'
step lint-host bash -c 'git ls-files -co --exclude-standard "src/*.cpp" "src/*.h" "config/*.cpp" "config/*.h" "tests/host/*.cpp" "tests/windows/*.cpp" | xargs -r clang-format --dry-run -Werror'
if [ "$build_ok" = 1 ]; then
  step clang-tidy bash -c 'git ls-files -co --exclude-standard "src/*.cpp" | xargs -r -P'"$JOBS"' -n4 clang-tidy -p build --quiet --extra-arg=-std=c++20 --warnings-as-errors="*"'
  echo "== host unit tests"
  echo ctest.xml >>"$RESULTS/expected.txt"
  ctest --preset test -j"$JOBS" --timeout 120 --output-junit "$RESULTS/ctest.xml" >"$RESULTS/ctest.log" 2>&1
  tail -n 3 "$RESULTS/ctest.log"
  step fuzz-bridge ./scripts/fuzz.sh 5
fi

if step build-windows bash -c 'cmake --preset windows-test && cmake --build --preset windows-test -j'"$JOBS"; then
  echo "== Windows forms under wine"
  echo windows.xml >>"$RESULTS/expected.txt"
  ./scripts/lib/windows-tests.sh build-windows/vorntext_windows_tests.exe "$RESULTS/windows.xml" 300 \
    >"$RESULTS/windows.log" 2>&1
  tail -n 3 "$RESULTS/windows.log"
  # The Win32 adapters compile to nothing in the Linux build: check them as Windows code. Clang
  # finds MinGW's C headers by itself, not the C++ headers of Debian's POSIX flavour.
  step clang-tidy-windows bash -c 'cxx=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")/include/c++
    git ls-files -co --exclude-standard "src/*_win32.cpp" | xargs -r clang-tidy -p build-windows --quiet \
      --extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-isystem"$cxx" \
      --extra-arg=-isystem"$cxx/x86_64-w64-mingw32" --warnings-as-errors="*"'
fi

echo "== page unit and component tests"
echo vitest.xml >>"$RESULTS/expected.txt"
npx vitest run --reporter=dot --reporter=junit --outputFile.junit="$RESULTS/vitest.xml" >"$RESULTS/vitest.log" 2>&1
tail -n 6 "$RESULTS/vitest.log"

if [ "$build_ok" = 1 ] && ls tests/browser/*.test.mjs >/dev/null 2>&1; then
  echo "== page in a real browser"
  echo browser.xml >>"$RESULTS/expected.txt"
  timeout 900 node --test --test-concurrency=4 --test-reporter=spec --test-reporter-destination=stdout \
    --test-reporter=junit --test-reporter-destination="$RESULTS/browser.xml" tests/browser/*.test.mjs \
    >"$RESULTS/browser.log" 2>&1
  tail -n 8 "$RESULTS/browser.log"
fi

if [ "$build_ok" = 1 ] && ls tests/e2e/*.test.mjs >/dev/null 2>&1; then
  echo "== the real program end to end"
  echo e2e.xml >>"$RESULTS/expected.txt"
  timeout 1800 ./scripts/desktop-session.sh node --test --test-concurrency=1 --test-reporter=spec \
    --test-reporter-destination=stdout --test-reporter=junit --test-reporter-destination="$RESULTS/e2e.xml" \
    tests/e2e/*.test.mjs >"$RESULTS/e2e.log" 2>&1
  tail -n 8 "$RESULTS/e2e.log"
fi

if [ "$build_ok" = 1 ] && ls tests/e2e-wayland/*.test.mjs >/dev/null 2>&1; then
  echo "== the real program end to end on Wayland"
  echo e2e-wayland.xml >>"$RESULTS/expected.txt"
  timeout 900 ./scripts/desktop-session.sh --wayland node --test --test-concurrency=1 --test-reporter=spec \
    --test-reporter-destination=stdout --test-reporter=junit \
    --test-reporter-destination="$RESULTS/e2e-wayland.xml" tests/e2e-wayland/*.test.mjs \
    >"$RESULTS/e2e-wayland.log" 2>&1
  tail -n 8 "$RESULTS/e2e-wayland.log"
fi

# The bare Debian root is downloaded once and kept, with the packages apt fetches into it, in
# /var/cache/vorntext (tests/package/bare-root.sh): a first run takes minutes longer.
if [ "$build_ok" = 1 ] && ls tests/package/*.test.mjs >/dev/null 2>&1; then
  echo "== the Debian package in a fresh Debian root"
  echo package.xml >>"$RESULTS/expected.txt"
  start=$SECONDS
  timeout 2700 ./scripts/desktop-session.sh node --test --test-concurrency=1 --test-reporter=spec \
    --test-reporter-destination=stdout --test-reporter=junit --test-reporter-destination="$RESULTS/package.xml" \
    tests/package/*.test.mjs >"$RESULTS/package.log" 2>&1
  tail -n 8 "$RESULTS/package.log"
  echo "   ($((SECONDS - start)) s)"
fi

node scripts/lib/tally.mjs "$RESULTS"

# Installs what the build, the tests and the program need, when it is missing.
# Sourced by the entry scripts; everything comes from Debian's packages and the npm registry.

VORNTEXT_APT_BUILD=(
  build-essential cmake pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev libayatana-appindicator3-dev
  libx11-dev libwayland-dev libwayland-bin libbrotli-dev libgdk-pixbuf-2.0-dev nlohmann-json3-dev
  libgtest-dev googletest
)
VORNTEXT_APT_TEST=(
  xvfb openbox xdotool xclip xsel dbus dbus-x11 libglib2.0-bin gnome-keyring libsecret-tools
  python3-gi python3-dbus desktop-file-utils imagemagick webkit2gtk-driver xcompmgr
  chromium clang clang-format clang-tidy libclang-rt-14-dev fonts-dejavu-core fonts-noto-color-emoji
  gir1.2-glib-2.0 python3-xlib python3-xdg sway wl-clipboard wtype
  g++-mingw-w64-x86-64-posix wine64
  debootstrap lintian appstream dpkg-dev file
  fuse3 python3-fusepy
)
# For scripts/package.sh: CPack's Debian generator finds the libraries with dpkg-shlibdeps, and
# the executables to give it with file.
VORNTEXT_APT_PACKAGE=(dpkg-dev file)
# Fonts for the glyph palette's kaomojis and symbols beyond what the page's own font draws:
# emoji, kana and CJK forms, Kannada, Thai and Tibetan. Small single-script fonts, so that the
# desktop's sans-serif stays as it is. GNU FreeFont draws every combining mark of U+0300-036F,
# of which DejaVu lacks nineteen (boxes, and base letters lost under them); it only fills in
# where DejaVu has no glyph.
VORNTEXT_APT_FONTS=(
  fonts-dejavu-core fonts-noto-color-emoji fonts-wqy-microhei fonts-lohit-knda fonts-tlwg-loma
  fonts-tibetan-machine fonts-freefont-ttf
)
# Only for scripts/make-icons.sh, which renders the committed icons from their drawing.
VORNTEXT_APT_ICONS=(librsvg2-bin imagemagick icnsutils)

vorntext_missing_packages() {
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      printf '%s\n' "$pkg"
    fi
  done
}

vorntext_install_packages() {
  local missing
  mapfile -t missing < <(vorntext_missing_packages "$@")
  [ "${#missing[@]}" -eq 0 ] && return 0
  echo "Installing Debian packages: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  # Several checkouts on one machine may install at once: take turns on one lock, and let apt
  # wait for the package database instead of failing at once.
  (
    flock -w 1800 9 || exit 1
    mapfile -t missing < <(vorntext_missing_packages "${missing[@]}")
    [ "${#missing[@]}" -eq 0 ] && exit 0
    $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
      --no-install-recommends "${missing[@]}"
  ) 9>/tmp/vorntext-apt.lock
}

# npm ci when node_modules does not match package-lock.json.
vorntext_install_npm() {
  local stamp=node_modules/.vorntext-lock.sha256
  local want
  want=$(sha256sum package-lock.json | cut -d' ' -f1)
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
    return 0
  fi
  echo "Installing npm packages (npm ci)"
  npm ci --no-audit --no-fund --loglevel=error
  printf '%s\n' "$want" >"$stamp"
}

vorntext_require_node() {
  if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    echo "Node.js 20 and npm are needed to build the page" >&2
    return 1
  fi
}

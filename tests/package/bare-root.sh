#!/usr/bin/env bash
# Prints the path of a tarball of a bare minimal Debian root of this machine's own release
# (debootstrap --variant=minbase, from the machine's own apt source), making it first when the
# cache (VORNTEXT_ROOT_CACHE, /var/cache/vorntext by default) has none. Later runs and other
# checkouts take it from there and download nothing.
set -euo pipefail
CACHE=${VORNTEXT_ROOT_CACHE:-/var/cache/vorntext}
. /etc/os-release
ARCH=$(dpkg --print-architecture)
TARBALL="$CACHE/debian-$VERSION_CODENAME-minbase-$ARCH.tar.gz"
mkdir -p "$CACHE"

# The first URI of the machine's sources that serves the release itself.
mirror() {
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk -v suite="$VERSION_CODENAME" '
      /^$/ { if (uri != "" && match_suite) { print uri; done = 1; exit } uri = ""; match_suite = 0 }
      /^URIs:/ { uri = $2 }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) match_suite = 1 }
      END { if (!done && uri != "" && match_suite) print uri }' "$file"
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    awk -v suite="$VERSION_CODENAME" '$1 == "deb" && $3 == suite { print $2 }' "$file"
  done
}

exec 9>"$CACHE/bare-root.lock"
flock -w 1800 9
if [ ! -f "$TARBALL" ]; then
  MIRROR=$(mirror | head -n 1)
  [ -n "$MIRROR" ] || {
    echo "no apt source of $VERSION_CODENAME found in /etc/apt" >&2
    exit 1
  }
  WORK=$(mktemp -d /var/tmp/vorntext-bare-root.XXXXXX)
  # A fresh debootstrap root has nothing mounted: it goes with one file system's removal.
  trap 'rm -rf --one-file-system "$WORK"' EXIT
  echo "debootstrap --variant=minbase $VERSION_CODENAME from $MIRROR" >&2
  debootstrap --variant=minbase "$VERSION_CODENAME" "$WORK/root" "$MIRROR" >"$WORK/debootstrap.log" 2>&1 || {
    tail -n 20 "$WORK/debootstrap.log" >&2
    exit 1
  }
  tar -C "$WORK/root" --numeric-owner --one-file-system -czf "$WORK/root.tar.gz" .
  mv "$WORK/root.tar.gz" "$TARBALL"
fi
echo "$TARBALL"

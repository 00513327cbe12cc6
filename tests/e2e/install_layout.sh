#!/usr/bin/env bash
# `cmake --install` into a scratch DESTDIR lays out the reader, its desktop
# entry, its AppStream record and its icons where the desktop looks for them,
# and the desktop's own validators accept the installed files.
#   install_layout.sh BUILD_DIR SCRATCH_DIR
set -euo pipefail
build=$1
root=$2
id=io.github.lirabo.Lirabo

rm -rf "$root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null

fail=0
expect() {
  if [ ! -s "$root/usr/$1" ]; then
    echo "missing: /usr/$1"
    fail=1
  fi
}
expect bin/lirabo
expect "share/applications/$id.desktop"
expect "share/metainfo/$id.metainfo.xml"
expect share/icons/hicolor/scalable/apps/lirabo.svg
for size in 16 22 24 32 48 64 128 256; do
  png="share/icons/hicolor/${size}x${size}/apps/lirabo.png"
  expect "$png"
  # A PNG of the size its folder names: width and height in the IHDR chunk.
  dims=$(od -An -tu1 -j16 -N8 "$root/usr/$png" 2>/dev/null | tr -s ' ' ' ')
  want=$(printf ' 0 0 %d %d 0 0 %d %d' $((size / 256)) $((size % 256)) $((size / 256)) $((size % 256)))
  if [ "$dims" != "$want" ]; then
    echo "$png is not ${size}x${size}:$dims"
    fail=1
  fi
done
[ -x "$root/usr/bin/lirabo" ] || { echo "bin/lirabo is not executable"; fail=1; }

# What Debian asks of a package beside the program: the copyright file, the
# changelog and a manual page for each command, compressed as gzip -9n does
# (no name, no time stamp: bytes 3 to 7 of the header are zero).
expect share/doc/lirabo/copyright
for gz in share/doc/lirabo/changelog.gz share/man/man1/lirabo.1.gz share/man/man1/lirabo-inspect.1.gz; do
  expect "$gz"
  header=$(od -An -tu1 -j3 -N5 "$root/usr/$gz" 2>/dev/null | tr -s ' ')
  [ "$header" = " 0 0 0 0 0" ] || { echo "$gz keeps a name or a time stamp:$header"; fail=1; }
done
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$root/usr/share/doc/lirabo/copyright" || { echo "the copyright file is not machine-readable"; fail=1; }
if command -v dpkg-parsechangelog >/dev/null; then
  gzip -dc "$root/usr/share/doc/lirabo/changelog.gz" > "$root/changelog"
  version=$(dpkg-parsechangelog -l "$root/changelog" -S Version) || fail=1
  [ "$version" = "$(grep -o '<release version="[^"]*"' "$root/usr/share/metainfo/$id.metainfo.xml" | head -1 | cut -d'"' -f2)" ] ||
    { echo "the changelog's version $version is not the release's"; fail=1; }
fi
if command -v man >/dev/null; then
  for page in lirabo lirabo-inspect; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "man $page: $warnings"; fail=1; }
  done
fi

desktop="$root/usr/share/applications/$id.desktop"
grep -qx 'Exec=lirabo %f' "$desktop" || { echo "Exec does not take the file it opens"; fail=1; }
grep -qx 'MimeType=text/plain;text/rtf;application/rtf;' "$desktop" || { echo "MimeType is not plain text and RTF"; fail=1; }
grep -qx 'Icon=lirabo' "$desktop" || { echo "Icon is not the themed name"; fail=1; }
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
  "$root/usr/share/metainfo/$id.metainfo.xml" || { echo "the launchable names another desktop file"; fail=1; }

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail=1
else
  echo "desktop-file-validate not found; desktop entry not validated"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" || fail=1
else
  echo "appstreamcli not found; AppStream record not validated"
fi

rm -rf "$root"
if [ "$fail" -ne 0 ]; then
  exit 1
fi
echo "install layout: all present and valid"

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

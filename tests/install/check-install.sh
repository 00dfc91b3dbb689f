#!/bin/sh
# Installs the build into a scratch prefix and checks what a desktop needs from it: both
# programs, a valid menu entry, the icons and valid AppStream metainfo.
# Usage: check-install.sh BUILD_DIR
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "check-install: $*" >&2; exit 1; }
for program in tarnfox tarnfox-gui; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is missing"
done
"$prefix/bin/tarnfox" --version | grep -q '^Tarnfox ' || fail "the installed tarnfox does not run"
desktop="$prefix/share/applications/org.tarnfox.Tarnfox.desktop"
desktop-file-validate "$desktop" || fail "the menu entry is not valid"
[ -f "$prefix/share/icons/hicolor/scalable/apps/tarnfox.svg" ] || fail "the scalable icon is missing"
for size in 16 24 32 48 64 128 256 512; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/tarnfox.png"
  [ -f "$png" ] || fail "the ${size}px icon is missing"
  file "$png" | grep -q "PNG image data, $size x $size" || fail "$png is not $size px"
done
metainfo="$prefix/share/metainfo/org.tarnfox.Tarnfox.metainfo.xml"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$metainfo" >/dev/null || fail "the metainfo is not valid"
else
  [ -f "$metainfo" ] || fail "the metainfo is missing"
fi
echo "check-install: everything in place under a scratch prefix"

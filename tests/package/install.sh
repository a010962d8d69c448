#!/usr/bin/env bash
# What "cmake --install" puts into a prefix: the programs, a desktop entry and
# AppStream metadata that the desktop's own validators accept, and the icon
# in every size of the hicolor theme.
#   install.sh BUILD_DIR DESKTOP_ID
set -euo pipefail

build=$1 id=$2
for needed in desktop-file-validate appstreamcli file; do
    command -v "$needed" >/dev/null || { echo "FAIL: $needed is needed (scripts/install-deps installs it)"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

prefix="$work/usr"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }

for program in orvane-dm ordertool; do
    [ -x "$prefix/bin/$program" ] && pass "bin/$program" || fail "bin/$program is not installed"
done

# One entry, named by the id the program gives the desktop.
entries=$(cd "$prefix/share/applications" && ls)
if [ "$entries" = "$id.desktop" ]; then
    pass "the one desktop entry is $id.desktop"
else
    fail "desktop entries: '$entries', expected $id.desktop"
fi
desktop="$prefix/share/applications/$id.desktop"
if out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ]; then
    pass "desktop-file-validate: no remark"
else
    fail "desktop-file-validate: $out"
fi
grep -qx 'Categories=Network;FileTransfer;' "$desktop" && pass "categories Network;FileTransfer;" || fail "categories: $(grep Categories "$desktop")"
grep -q '^MimeType=' "$desktop" && fail "the entry claims file types" || pass "no file types"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ -x "$prefix/bin/${exec_line%% *}" ] && pass "Exec=$exec_line is installed" || fail "Exec=$exec_line is not in bin/"

metainfo="$prefix/share/metainfo/$id.metainfo.xml"
if out=$(appstreamcli validate --no-net --explain "$metainfo" 2>&1); then
    pass "appstreamcli validate: $(echo "$out" | tail -n 1)"
    echo "$out" | sed 's/^/    /'
else
    fail "appstreamcli validate:"; echo "$out"
fi
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
    && pass "the metadata launches $id.desktop" || fail "the metadata names another launchable"
grep -q '<screenshot type="default">' "$metainfo" && grep -q '<image>https://.*demo.png</image>' "$metainfo" \
    && pass "the metadata shows the README's screenshot" || fail "no screenshot of the README in the metadata"

# Each size of the theme holds a picture of that size.
for size in 16 32 48 64 128 256; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
    if file "$icon" 2>/dev/null | grep -q "PNG image data, $size x $size,"; then
        pass "icon ${size}x${size}"
    else
        fail "icon ${size}x${size}: $(file "$icon" 2>&1)"
    fi
done
svg="$prefix/share/icons/hicolor/scalable/apps/$id.svg"
file "$svg" | grep -q 'SVG' && pass "scalable icon" || fail "scalable icon: $(file "$svg")"

[ $failures -eq 0 ]

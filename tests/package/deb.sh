#!/usr/bin/env bash
# The packages as a user gets them: CPack makes the .deb and the .tar.gz,
# lintian finds no error in the .deb, and the program unpacked from it into a
# scratch root starts under an X server of its own, shows its window and
# writes its log. A copy of the unpacked program takes a tag from the
# unpacked ordertool, as a store's delivery does.
#   deb.sh BUILD_DIR DESKTOP_ID
set -euo pipefail

build=$1 id=$2
for needed in cpack lintian dpkg-deb xvfb-run xdotool; do
    command -v "$needed" >/dev/null || { echo "FAIL: $needed is needed (scripts/install-deps installs it)"; exit 1; }
done

if [ -z "${PACKAGE_IN_XVFB:-}" ]; then
    # Displays from 150 up: the end-to-end tests, which may run meanwhile,
    # search from 99, and two searches at once could pick the same one.
    PACKAGE_IN_XVFB=1 exec xvfb-run -a -n 150 -s "-screen 0 1000x500x24" bash "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-deb.XXXXXX")
pid=
cleanup() {
    if [ -n "$pid" ]; then
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
die() { echo "FAIL: $*"; exit 1; }

cpack -G "DEB;TGZ" --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; die "cpack"; }
deb=$(ls "$work"/out/*.deb)
tgz=$(ls "$work"/out/*.tar.gz)
pass "cpack made $(basename "$deb") and $(basename "$tgz")"

# Errors fail; warnings are shown, and README's Install section says why they stay.
if lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1; then
    pass "lintian: no error$( [ -s "$work/lintian.log" ] && echo ', remarks:')"
else
    fail "lintian found errors:"
fi
sed 's/^/    /' "$work/lintian.log"

depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libqt6widgets6* && $depends == *libc6* && $depends == *qt6-translations-l10n* ]] \
    && pass "dependencies from the linked libraries: $depends" || fail "Depends: '$depends'"
tar -tzf "$tgz" >"$work/tgz.list"
grep -q "/bin/orvane-dm$" "$work/tgz.list" && grep -q "/share/applications/$id.desktop$" "$work/tgz.list" \
    && pass "the tar ball holds the program and its desktop entry" || fail "the tar ball lacks the program or its entry"

root="$work/root"
dpkg -x "$deb" "$root"
program="$root/usr/bin/orvane-dm"
ordertool="$root/usr/bin/ordertool"
[ -f "$root/usr/share/applications/$id.desktop" ] || fail "the package has no $id.desktop"

# The store's delivery: a tagged copy of the installed program.
cp "$program" "$work/delivered"
"$ordertool" tag "$work/delivered" --process ORV --id 12345678 --code AB12CD34 --server 0001 >/dev/null \
    && read_back=$("$ordertool" read "$work/delivered" --show-code | tr "\n" " ") || read_back=
[[ $read_back == *12345678* && $read_back == *AB12CD34* && $read_back == *0001* ]] \
    && pass "the installed program takes a tag: $read_back" || fail "tagging the installed program: '$read_back'"

# The program from the scratch root, with a home of its own and no session bus.
home="$work/home"
mkdir -p "$home"
log="$home/.local/share/Orvane/Orvane Download Manager/log.txt"
HOME="$home" XDG_DATA_HOME= XDG_CONFIG_HOME= XDG_CACHE_HOME= QT_QPA_PLATFORM=xcb \
    DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/orvane-package-bus \
    "$program" 2>"$work/program.err" & pid=$!
window=
for _ in $(seq 300); do
    window=$(xdotool search --all --onlyvisible --pid "$pid" --name 'Download ?Manager' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
[ -n "$window" ] && pass "the window \"$(xdotool getwindowname "$window")\" shows" || fail "no window"
for _ in $(seq 100); do
    [ -s "$log" ] && break
    sleep 0.2
done
if [ -s "$log" ]; then
    pass "the log is written: $(head -n 1 "$log")"
else
    fail "no log at $log"
    tail -n 20 "$work/program.err"
fi

# Asked to end, as a logout does, it ends well.
kill -TERM "$pid"
for _ in $(seq 150); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
status=0
if kill -0 "$pid" 2>/dev/null; then
    fail "the program does not end"
else
    wait "$pid" || status=$?
    pid=
    [ $status -eq 0 ] && pass "the program ended with status 0" || fail "the program ended with status $status"
fi

[ $failures -eq 0 ]

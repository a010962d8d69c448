#!/usr/bin/env bash
# Checks on the cross-built platformtest.exe, one line each.
#   run.sh refusal ORDERTOOL EXE          the tag writer keeps off the PE header,
#                                         stripping keeps the tag
#   run.sh wine ORDERTOOL EXE [--require] tagged copies run under Wine
# Exits 77 (skipped) when Wine is missing, unless --require is given.
set -euo pipefail

mode=$1 ordertool=$2 exe=$3 require=${4:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-windows.XXXXXX")
wineserver=
cleanup() {
    if [ -n "$wineserver" ] && [ -d "$work/prefix" ]; then
        WINEPREFIX="$work/prefix" "$wineserver" -k 2>/dev/null || true
        WINEPREFIX="$work/prefix" "$wineserver" -w 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
pass() { echo "PASS $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

refusal() {
    # The tag may fill the DOS stub up to the PE header that offset 0x3C names.
    local pe room
    pe=$(od -An -tu4 -j60 -N4 "$exe" | tr -d ' ')
    room=$((pe - 64))
    if [ "$room" -ge 75 ] || [ "$room" -lt 36 ]; then
        fail "PE header at $pe: no ORV tag can end right at it inside the 75-byte window"
        return
    fi
    # ORV with an 8-character id and code takes 35 bytes before the server's text.
    local fits too_long
    fits=$(printf '%*s' $((room - 35)) '' | tr ' ' 7)
    too_long="${fits}7"

    cp "$exe" "$work/long.exe"
    local out rc=0
    out=$("$ordertool" tag "$work/long.exe" --process ORV --id 12345678 --code AB12CD34 --server "$too_long" 2>&1) || rc=$?
    if [ $rc -ne 0 ] && [[ $out == *"has room for $room"* ]] && cmp -s "$exe" "$work/long.exe"; then
        pass "ordertool tag refuses a $((room + 1))-byte tag (PE header at $pe), file unchanged: $out"
    else
        fail "ordertool tag of a $((room + 1))-byte tag (PE header at $pe): exit $rc, '$out'$(cmp -s "$exe" "$work/long.exe" || echo ', file changed')"
    fi

    cp "$exe" "$work/full.exe"
    rc=0
    out=$("$ordertool" tag "$work/full.exe" --process ORV --id 12345678 --code AB12CD34 --server "$fits" 2>&1) || rc=$?
    # cmp -l counts offsets from 1: the window starts at 65.
    local outside
    outside=$({ cmp -l "$exe" "$work/full.exe" || true; } | awk -v pe="$pe" '$1 <= 64 || $1 > pe' | wc -l)
    if [ $rc -eq 0 ] && [ "$outside" -eq 0 ] && ! cmp -s "$exe" "$work/full.exe"; then
        pass "ordertool tag writes a $room-byte tag that ends right before the PE header, nothing outside it"
    else
        fail "ordertool tag of a $room-byte tag: exit $rc, '$out', $outside bytes changed outside the window"
    fi

    # CPack strips what it packages (CPACK_STRIP_FILES): the stub up to the
    # PE header, tag included, must come out as it went in.
    local strip
    strip=$(command -v x86_64-w64-mingw32-strip || true)
    if [ -z "$strip" ]; then
        echo "SKIP stripping: x86_64-w64-mingw32-strip is not installed"
        return
    fi
    local changed
    "$strip" -o "$work/stripped.exe" "$work/full.exe"
    changed=$({ cmp -l "$work/full.exe" "$work/stripped.exe" 2>/dev/null || true; } | awk -v pe="$pe" '$1 <= pe + 4' | wc -l)
    if [ "$changed" -eq 0 ] && [ "$(od -An -tu4 -j60 -N4 "$work/stripped.exe" | tr -d ' ')" = "$pe" ]; then
        pass "a stripped tagged copy keeps its DOS stub and tag byte for byte ($(stat -c %s "$work/full.exe") -> $(stat -c %s "$work/stripped.exe") bytes)"
    else
        fail "stripping changed $changed bytes before the PE header's end"
    fi
}

find_tool() {
    local name
    for name in "$@"; do
        if command -v "$name" >/dev/null 2>&1; then
            command -v "$name"
            return
        fi
    done
}

wine_checks() {
    # Debian's wine64 package alone puts its binaries outside PATH.
    local wine
    wine=$(find_tool wine64 /usr/lib/wine/wine64 wine)
    wineserver=$(find_tool wineserver /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver)
    if [ -z "$wine" ] || [ -z "$wineserver" ]; then
        if [ "$require" = --require ]; then
            fail "Wine is required here but not installed (scripts/install-deps --windows)"
            return
        fi
        echo "SKIP: Wine is not installed (scripts/install-deps --windows installs wine64)"
        exit 77
    fi

    cd "$work"
    cp "$exe" orv.exe
    cp "$exe" vema.exe
    cp "$exe" untagged.exe
    cp "$exe" eleven.exe
    "$ordertool" tag orv.exe --process ORV --id 12345678 --code AB12CD34 --server 0001
    "$ordertool" tag vema.exe --process VEMA --id 87654321 --server 0042

    # No display: Wine's null driver still gives real window handles. Each copy
    # pretends to be another Windows, to see the version values and the
    # taskbar's Windows 7 threshold from both sides.
    cat > setup.reg <<'EOF'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Wine\Drivers]
"Graphics"="null"

[HKEY_CURRENT_USER\Software\Wine\AppDefaults\orv.exe]
"Version"="win10"

[HKEY_CURRENT_USER\Software\Wine\AppDefaults\vema.exe]
"Version"="win7"

[HKEY_CURRENT_USER\Software\Wine\AppDefaults\untagged.exe]
"Version"="vista"

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion]
"CurrentVersion"="10.0"
"CurrentMajorVersionNumber"=dword:0000000a
"CurrentMinorVersionNumber"=dword:00000000
"CurrentBuild"="22631"
"CurrentBuildNumber"="22631"
EOF

    export WINEPREFIX="$work/prefix" WINEDEBUG=-all
    # No Mono or Gecko: nothing here needs them, and their installers would ask.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    local start end
    start=$(date +%s.%N)
    if ! timeout 180 "$wine" regedit /S setup.reg >prefix.log 2>&1; then
        cat prefix.log
        fail "a fresh Wine prefix could not be made"
        return
    fi
    end=$(date +%s.%N)
    # Programs started from now on read the settings above.
    "$wineserver" -w
    echo "Wine: $("$wine" --version 2>/dev/null || echo unknown version), fresh prefix ready in $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }') s"

    local copy
    run_copy() {
        copy=$1; shift
        echo "== $copy$(printf " '%s'" "$@")"
        if ! timeout 120 "$wine" "$copy" "$@"; then
            fail "$copy under Wine exited with an error"
        fi
    }
    run_copy orv.exe --tag ORV 12345678 AB12CD34 0001 --version 0xc0 --builds 10240 22000 --system
    run_copy vema.exe --tag VEMA 87654321 '' 0042 --version 0x90 --builds 7600 7602
    run_copy untagged.exe --tag '' '' '' '' --version 0x80 --builds 6000 6003
    # Wine's settings name no Windows 11; the system's own values do, as on a real one.
    run_copy eleven.exe --tag '' '' '' '' --version 0xc0 --builds 22000 1000000
}

case $mode in
refusal) refusal ;;
wine) wine_checks ;;
*) echo "unknown mode $mode" >&2; exit 2 ;;
esac

[ $failures -eq 0 ]

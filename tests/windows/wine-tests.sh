#!/usr/bin/env bash
# The program built for Windows, run under Wine (wine64 with its X11 driver) on
# an X server of its own, in a Wine prefix of its own:
#   wine-tests.sh unit WINDOWS_BUILD QT_BIN
#       the core's tests that need no server, one line each
#   wine-tests.sh e2e WINDOWS_BUILD ORDERTOOL PORT TLS_DIR [SCREENSHOT]
#       the installer installs silently, the installed program is tagged and
#       downloads an order over https from nginx on loopback, is killed in the
#       middle of a file, resumes, shows Launch; the taskbar progress and the
#       tag it reads are checked in its own output and log
set -euo pipefail

mode=$1
shift

if [ -z "${WINE_TESTS_IN_XVFB:-}" ]; then
    command -v xvfb-run >/dev/null || { echo "FAIL: xvfb-run is needed (scripts/install-deps)"; exit 1; }
    WINE_TESTS_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24 -noreset" bash "$0" "$mode" "$@"
fi

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
find_tool() {
    local name
    for name in "$@"; do
        command -v "$name" 2>/dev/null && return
    done
}
# Debian's wine64 package alone puts its binaries outside PATH.
wine=$(find_tool wine64 /usr/lib/wine/wine64 wine)
wineserver=$(find_tool wineserver /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver)
[ -n "$wine" ] && [ -n "$wineserver" ] || { echo "FAIL: Wine is not installed (scripts/install-deps --windows)"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-wine.XXXXXX")
pid=
nginx_prefix=
cleanup() {
    set +e
    [ -z "$pid" ] || kill -9 "$pid" 2>/dev/null
    [ -z "$nginx_prefix" ] || kit_nginx_stop "$nginx_prefix"
    if [ -d "$work/prefix" ]; then
        WINEPREFIX="$work/prefix" "$wineserver" -k 2>/dev/null
        WINEPREFIX="$work/prefix" "$wineserver" -w 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
pass() { echo "PASS $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
die() {
    echo "FAIL $*"
    [ -z "${log:-}" ] || [ ! -f "$log" ] || tail -n 30 "$log"
    exit 1
}

# A home of its own before the prefix is made: Wine links the Windows user's
# folders into the home it finds. No menu entries, no Mono or Gecko.
mkdir -p "$work/home"
export HOME="$work/home" WINEPREFIX="$work/prefix"
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DOWNLOAD_DIR
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEDEBUG=-all

# make_prefix REGFILE...: a fresh prefix with these settings.
make_prefix() {
    local start=$SECONDS
    cat >"$work/setup.reg" <<'EOF'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Wine]
"Version"="win10"
EOF
    local extra
    for extra in "$@"; do
        tail -n +2 "$extra" >>"$work/setup.reg"
    done
    timeout 180 "$wine" regedit /S "$work/setup.reg" >"$work/prefix.log" 2>&1 ||
        { cat "$work/prefix.log"; die "a fresh Wine prefix could not be made"; }
    "$wineserver" -w
    echo "Wine: $("$wine" --version 2>/dev/null), fresh prefix in $((SECONDS - start)) s"
}

unit_tests() {
    local build qt_bin=$2
    build=$(cd "$1" && pwd)
    local unit=$build/unit
    [ -s "$unit/tests.txt" ] || die "no $unit/tests.txt: the Windows build has no tests"
    make_prefix
    # The tests find Qt's and the compiler's DLLs where they were built.
    local gcc_dir
    gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
    export WINEPATH="Z:$qt_bin;Z:$gcc_dir;Z:/usr/x86_64-w64-mingw32/lib"
    export QT_QPA_PLATFORM=offscreen
    local name out rc
    while read -r name; do
        [ -n "$name" ] || continue
        out="$work/$name.txt"
        rc=0
        # Wine's console output may not reach a pipe: the results go to a file.
        timeout 300 "$wine" "$unit/$name.exe" -o "Z:${out//\//\\},txt" >"$work/$name.console" 2>&1 || rc=$?
        if [ $rc -eq 0 ] && grep -aq '^Totals: .* 0 failed' "$out"; then
            pass "$name: $(grep -a '^Totals' "$out")"
        else
            fail "$name (exit $rc)"
            grep -a -B1 -A4 '^FAIL' "$out" 2>/dev/null || tail -n 20 "$work/$name.console"
        fi
    done <"$unit/tests.txt"
}

# The shell's CA store of the prefix, as Windows keeps it in the registry: the
# framework's own CA list does not reach Wine's Schannel.
ca_registry() {
    local pem=$1 out=$2 thumb hex
    thumb=$(openssl x509 -in "$pem" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g')
    # A serialized certificate: property 32 (the certificate), 1, its length,
    # then its DER bytes, little-endian.
    hex=$( {
        printf '20000000''01000000'
        printf '%08x' "$(openssl x509 -in "$pem" -outform DER | wc -c)" | sed 's/\(..\)\(..\)\(..\)\(..\)/\4\3\2\1/'
        openssl x509 -in "$pem" -outform DER | od -An -v -tx1 | tr -d ' \n'
    } | sed 's/\(..\)/\1,/g; s/,$//')
    cat >"$out" <<EOF
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\$thumb]
"Blob"=hex:$hex
EOF
}

program_e2e() {
    local build ordertool tls port=$3 shot=${5:-}
    build=$(cd "$1" && pwd)
    ordertool=$(realpath "$2")
    tls=$(cd "$4" && pwd)
    local installer
    installer=$(ls -t "$build"/cpack/orvane-dm-setup-*.exe 2>/dev/null | head -n 1)
    [ -n "$installer" ] || die "no installer in $build/cpack"
    for needed in xdotool import curl openssl; do
        command -v "$needed" >/dev/null || die "$needed is needed (scripts/install-deps)"
    done
    # shellcheck source=../../scripts/orderkit.sh
    . "$root/scripts/orderkit.sh"
    export KIT_TLS=$tls

    ca_registry "$tls/ca.pem" "$work/ca.reg"
    make_prefix "$work/ca.reg"

    local start=$SECONDS
    timeout 300 "$wine" "$installer" /S '/D=C:\Orvane' >"$work/install.log" 2>&1 ||
        { cat "$work/install.log"; die "the installer failed"; }
    "$wineserver" -w
    local installed=$WINEPREFIX/drive_c/Orvane
    local exe=$installed/bin/orvane-dm.exe
    [ -f "$exe" ] && [ -f "$installed/bin/Qt6Core.dll" ] && [ -f "$installed/bin/platforms/qwindows.dll" ] ||
        die "the installer did not install the program ($(find "$installed" -maxdepth 2 2>/dev/null | head -n 5 | tr '\n' ' '))"
    [ -f "$installed/Uninstall.exe" ] || fail "no uninstaller"
    pass "$(basename "$installer") ($(stat -c %s "$installer") bytes) installed silently in $((SECONDS - start)) s: $(find "$installed" -type f | wc -l) files, $(du -sm "$installed" | cut -f1) MB"
    # The store tags the installed copy for one order.
    "$ordertool" tag "$exe" --process ORV --id 12345678 --code AB12CD34 --server 0001 >/dev/null ||
        die "ordertool tag failed on the installed program"

    # The order: an installer that can run, a large file to be cut in the
    # middle, a disc image.
    local www=$work/www files=$work/www/files
    mkdir -p "$files/Adventure" "$files/Disc"
    cp "$build/unit/launchmark.exe" "$files/Adventure/setup.exe"
    kit_random_file "$files/Adventure/data.bin" $((24 * 1024 * 1024 + 77))
    kit_random_file "$files/Disc/disc.iso" $((3 * 1024 * 1024))
    echo '{"products": {"Adventure": {"files": {"data.bin": {"file_id": "41"}}}}}' >"$files/order.json"
    kit_order_reply "$ordertool" "$www" "$port" $((256 * 1024))
    nginx_prefix=$work/nginx
    kit_nginx_start "$nginx_prefix" "$www" "$port" 'limit_rate 1m;'

    # The Windows user is named after the Unix one.
    local user= folder
    for folder in "$WINEPREFIX"/drive_c/users/*; do
        [ "$(basename "$folder")" = Public ] || user=$(basename "$folder")
    done
    local data="$WINEPREFIX/drive_c/users/$user/AppData/Local/Orvane/Orvane Download Manager"
    log="$data/log.txt"
    local downloads="$WINEPREFIX/drive_c/users/$user/Downloads"
    local window

    # The fixme lines of Wine's taskbar list tell what the program asked of it.
    run_program() {
        (cd "$work" && WINEDEBUG=-all,fixme+explorerframe exec "$wine" "$exe" >>"$work/program.out" 2>&1) &
        pid=$!
        window=$(kit_window "$pid") || die "the window did not show"
        kit_wait_for "Initialization finished" "$log" 60 || die "the order was not loaded"
        sleep 1
        kit_press_start "$window" "$log" || die "Start did not start a product"
    }

    run_program
    grep -q "Querying url 'https://127.0.0.1:$port/pakto.php/ORV/12345678/\*\*\*\*\*\*\*\*/0001'" "$log" ||
        die "the query did not carry the tag over https"
    pass "the installed program read its tag (ORV 12345678, server 0001) and asked https://127.0.0.1:$port"
    # The prefix is a Windows 10.
    if grep -q 'Operating system:  "Windows 10 (NT 10.0, build [0-9]*)"' "$log"; then
        pass "the log names the system: $(grep -o 'Windows 10 (NT 10.0, build [0-9]*)' "$log" | head -n 1)"
    else
        fail "the log does not name Windows 10: $(grep -o 'Operating system:.*' "$log" | head -n 1)"
    fi
    # The first product's large file comes first; the kill comes once part of
    # it is verified.
    kit_wait_for "Starting file .*/data.bin" "$log" 60 || die "data.bin did not start"
    kit_wait_for "blocks finished:  0 - [0-9]" "$log" 120 || die "no progress before the kill"
    kill -9 "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
    "$wineserver" -w
    local verified
    verified=$(( $(grep -o "blocks finished:  0 - [0-9]*" "$log" | head -n 1 | grep -o "[0-9]*$") + 1 ))
    local first
    first=$(kit_bytes_served "$nginx_prefix" /files/Adventure/data.bin)
    [ -f "$downloads/Adventure/data.bin" ] || die "no data.bin in the download folder before the kill"
    pass "killed in the middle of data.bin after $first of $((24 * 1024 * 1024 + 77)) bytes"

    start=$SECONDS
    run_program
    kit_wait_for "All product finished downloading" "$log" 240 || die "the resumed download did not end"
    grep -q "Starting file checksum" "$log" || fail "the file on disk was not verified at the restart"
    local f
    for f in Adventure/setup.exe Adventure/data.bin Disc/disc.iso; do
        cmp -s "$files/$f" "$downloads/$f" || fail "$f differs from its source"
    done
    local second size=$((24 * 1024 * 1024 + 77))
    second=$(( $(kit_bytes_served "$nginx_prefix" /files/Adventure/data.bin) - first ))
    # The blocks the log called verified before the kill are not fetched again.
    [ "$second" -le $((size - verified * 256 * 1024)) ] ||
        fail "data.bin: fetched $second bytes again, more than the $((size - verified * 256 * 1024)) missing"
    pass "resumed by verifying, every file byte for byte its source in $((SECONDS - start)) s; data.bin fetched again: $second of $size bytes"
    grep -q "GET /pakto.ws.php/dlfinished/41/12345678 200" "$nginx_prefix/access.log" || fail "no statistics notice"

    local launched=$downloads/Adventure/launched.txt
    # What the user waits for: the row offering Launch.
    kit_wait_for "\"Adventure\" is finished; its row offers Launch" "$log" 60 ||
        fail "the row of Adventure does not offer Launch: $(grep -o '"Adventure" is finished.*' "$log" | tail -n 1)"
    [ -z "$shot" ] || import -window root "$shot"
    local clicks
    launch_line=$(wc -l <"$log")
    if clicks=$(kit_click_launch "$window" "$launched" "$log"); then
        pass "Launch shown and the installer ran from the download folder ($clicks)"
    else
        fail "Launch did not run the installer: $clicks"
        echo "the program's log after the first click:"
        sed -n "$((launch_line + 1)),\$p" "$log" | tail -n 25
        if [ -n "$shot" ]; then
            import -window root "${shot%.png}-launch-failed.png" && echo "screen at the failure: ${shot%.png}-launch-failed.png"
        fi
        eval "$(xdotool getwindowgeometry --shell "$window")"
        echo "window: ${WIDTH}x${HEIGHT} at $X,$Y"
    fi

    # The taskbar button's progress, as Wine's taskbar list got it.
    local values states
    values=$(grep -c "SetProgressValue" "$work/program.out" || true)
    states=$(grep -o "SetProgressState.*" "$work/program.out" | sort | uniq -c | tr '\n' ';' || true)
    if [ "$values" -gt 0 ]; then
        pass "taskbar progress: $values values, $(grep "SetProgressValue" "$work/program.out" | tail -n 1 | sed 's/.*SetProgressValue//')"
    else
        fail "the taskbar list got no progress"
        tail -n 20 "$work/program.out"
    fi
    [ -z "$states" ] || echo "taskbar states: $states"
    grep -q "CRITICAL" "$log" && grep "CRITICAL" "$log" | sort | uniq -c | head -n 5
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
}

# kit_click_launch WINDOW MARKER LOG: a click on the first product's button
# (the list's first column, its first row), then what the program says it
# did. A click the log does not answer missed (the window was busy): it is
# clicked again. A check before opening takes its time; the program opens
# the product when it ends. Prints what happened; fails when the marker the
# installer writes never appears.
launch_line=0
kit_click_launch() {
    local window=$1 marker=$2 log=$3 try said
    for try in 1 2 3 4 5; do
        xdotool mousemove --window "$window" 60 96 click 1
        said=
        for _ in $(seq 50); do
            said=$(sed -n "$((launch_line + 1)),\$p" "$log" |
                   grep -o "Opening .*\|Checking \"Adventure\" again.*\|Not opening.*" | head -n 1)
            [ -n "$said" ] && break
            sleep 0.2
        done
        [ -n "$said" ] && break
        echo "click $try at 60,96 got no answer in the log" >&2
    done
    [ -n "$said" ] || { echo "no click was answered"; return 1; }
    case $said in
    Checking*) kit_wait_for "Opening .*setup.exe" "$log" 180 || { echo "checked again, then not opened: $said"; return 1; } ;;
    "Not opening"*) echo "the program refused: $said"; return 1 ;;
    esac
    local deadline=$((SECONDS + 90))
    while [ $SECONDS -lt $deadline ]; do
        [ -f "$marker" ] && { echo "click $try: $said"; return 0; }
        sleep 0.2
    done
    echo "the program opened the installer but it did not run in 90 s: $said"
    return 1
}

case $mode in
unit) unit_tests "$@" ;;
e2e) program_e2e "$@" ;;
*) echo "unknown mode $mode" >&2; exit 2 ;;
esac

[ $failures -eq 0 ]

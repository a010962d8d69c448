# Set-up shared by the end-to-end tests: the program built for the local
# order server (E2E_BUILD, E2E_PORT come from CTest), a home of its own, an
# order folder and nginx in a temporary folder, all under an X server of
# their own. Served over https with the CA the build made for the loopback
# program; a test that sets E2E_HTTP=1 before sourcing this takes the plain
# http build.
set -euo pipefail

for needed in xvfb-run xdotool import convert curl; do
    command -v "$needed" >/dev/null || { echo "FAIL: $needed is needed (scripts/install-deps installs it)" >&2; exit 1; }
done

if [ -z "${E2E_IN_XVFB:-}" ]; then
    E2E_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1000x500x24 -noreset" bash "$0" "$@"
fi

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=../../scripts/orderkit.sh
. "$root/scripts/orderkit.sh"

tool="$E2E_BUILD/ordertool"
port="$E2E_PORT"
work=$(mktemp -d /tmp/orvane-e2e-XXXXXX)
www="$work/www"
files="$www/files"
prefix="$work/nginx"
home="$work/home"
mkdir -p "$files" "$home"
export HOME="$home"
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME
log="$home/.local/share/Orvane/Orvane Download Manager/log.txt"
config="$home/.local/share/Orvane/Orvane Download Manager/config.xml"
downloads="$home/Downloads"
program="$work/orvane-dm"
if [ -n "${E2E_HTTP:-}" ]; then
    kit_tagged_copy "$tool" "$E2E_BUILD/orvane-dm-loopback-http" "$program"
else
    KIT_TLS="$E2E_BUILD/e2e-tls"
    [ -s "$KIT_TLS/ca.pem" ] || { echo "FAIL: no $KIT_TLS/ca.pem (built with orvane-dm-loopback)" >&2; exit 1; }
    kit_tagged_copy "$tool" "$E2E_BUILD/orvane-dm-loopback" "$program"
fi

# Runs on every exit, failures included: nothing of the test may outlive it.
e2e_cleanup() {
    set +e
    if [ -n "${pid:-}" ]; then
        kill -9 "$pid" 2>/dev/null
    fi
    kit_nginx_stop "$prefix"
    rm -rf "$work"
}
trap e2e_cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [ -n "${pid:-}" ] && ! kill -0 "$pid" 2>/dev/null; then
        echo "(the program is no longer running)" >&2
    fi
    [ -f "$work/program.err" ] && tail -n 20 "$work/program.err" >&2
    [ -f "$log" ] && tail -n 30 "$log" >&2
    exit 1
}
pass() { echo "PASS: $*"; }

# e2e_start: the program, its window, the order loaded.
e2e_start() {
    "$program" 2>>"$work/program.err" & pid=$!
    window=$(kit_window "$pid") || fail "the window did not show"
    kit_wait_for "Initialization finished" "$log" 30 || fail "the order was not loaded"
    sleep 0.5
}

# e2e_wait_box TITLE: the program's message box of that title, once it
# shows (within 30 s); its window id on stdout.
e2e_wait_box() {
    local box
    for _ in $(seq 150); do
        box=$(xdotool search --all --onlyvisible --pid "$pid" --name "^$1\$" 2>/dev/null | head -n 1)
        [ -n "$box" ] && { echo "$box"; return 0; }
        sleep 0.2
    done
    return 1
}

# e2e_close_box TITLE BOX: Return on the box until it is gone. A key pressed
# before the box has the focus is lost, so one press is not enough.
e2e_close_box() {
    for _ in $(seq 50); do
        xdotool windowfocus "$2" 2>/dev/null || true
        xdotool key Return 2>/dev/null || true
        sleep 0.2
        xdotool search --all --onlyvisible --pid "$pid" --name "^$1\$" >/dev/null 2>&1 || return 0
    done
    return 1
}

# e2e_wait_exit: the program's exit status, once it has ended (within 30 s).
e2e_wait_exit() {
    for _ in $(seq 150); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    kill -0 "$pid" 2>/dev/null && fail "the program does not end"
    local status=0
    wait "$pid" || status=$?
    pid=
    [ "$status" -eq 0 ] || fail "the program ended with status $status"
}

# e2e_quit: asks the program to end, as a logout does; it must end well.
e2e_quit() {
    kill -TERM "$pid"
    e2e_wait_exit
}

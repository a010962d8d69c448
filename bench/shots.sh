#!/usr/bin/env bash
# Screenshots of the list as a user sees it while one file waits for its next
# try and another has failed: the real program, tagged, under Xvfb against
# nginx (one file answered 503 with Retry-After, one missing), a product with
# an 80-character name beside them. Run from a build with the loopback
# program (what the end-to-end tests use):
#   E2E_BUILD=build E2E_PORT=18481 bench/shots.sh OUT_DIR
set -euo pipefail
if [ -z "${E2E_IN_XVFB:-}" ]; then
    mkdir -p "${1:?an output folder}"
    SHOTS_OUT=$(cd "$1" && pwd)
    export SHOTS_OUT
fi
. "$(dirname "$0")/../tests/e2e/lib.sh"

failed="A failed file"
waiting="B waiting file"
long="The Complete Collector's Edition with Soundtrack, Art Book and Director's Notes"
kit_random_file "$files/$failed/gone.bin" 100000
kit_random_file "$files/$failed/kept.bin" 50000
kit_random_file "$files/$waiting/busy.bin" 100000
kit_random_file "$files/$long/small.bin" 1000
kit_order_reply "$tool" "$www" "$port" 65536
rm "$files/$failed/gone.bin"
kit_nginx_start "$prefix" "$www" "$port" \
    "location = \"/files/$waiting/busy.bin\" { add_header Retry-After 30 always; return 503; }"

e2e_start
kit_press_start "$window" "$log" || fail "Start did not start a product"
kit_wait_for "Request for .*busy\.bin.* failed" "$log" 60 || fail "busy.bin was never refused"
# Both products' files shown: a click on each one's arrow (rows of 24 px
# below the tool bar and the header; the first product has two files).
xdotool mousemove --window "$window" 120 103 click 1
sleep 0.5
xdotool mousemove --window "$window" 120 175 click 1
sleep 1.5
import -window root "$SHOTS_OUT/waiting-and-failed.png"
pass "screenshot: $SHOTS_OUT/waiting-and-failed.png"
e2e_quit

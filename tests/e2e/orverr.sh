#!/usr/bin/env bash
# An error answer: the message box shows, and once closed the program ends
# with status 0. This one runs the build that asks for plain http.
E2E_HTTP=1
. "$(dirname "$0")/lib.sh"

mkdir -p "$www/pakto.php/ORV/12345678/AB12CD34"
"$tool" error 2 "$www/pakto.php/ORV/12345678/AB12CD34/0001"
kit_nginx_start "$prefix" "$www" "$port"

"$program" 2>>"$work/program.err" & pid=$!
box=$(e2e_wait_box "Download expired") || fail "no message box"
pass "the box \"Download expired\" shows"
e2e_close_box "Download expired" "$box" || fail "the box does not close"
e2e_wait_exit
pass "the program ended with status 0"
grep -q "Querying url 'http://127.0.0.1:$port/pakto.php/ORV/12345678/\*\*\*\*\*\*\*\*/0001'" "$log" \
    || fail "the query did not go to the http address"
pass "queried over http"

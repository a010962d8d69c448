#!/usr/bin/env bash
# A build with a signing key: an unsigned reply, and one signed for another
# order, end in the box of invalid data with the reason in the log; the same
# order signed for its own query loads and downloads.
. "$(dirname "$0")/lib.sh"

keys="$E2E_BUILD/tests/e2e-signing"
kit_tagged_copy "$tool" "$E2E_BUILD/orvane-dm-signed" "$program"
kit_random_file "$files/Game/setup.exe" $((1024 * 1024 + 7))
kit_order_reply "$tool" "$www" "$port" $((64 * 1024))
kit_nginx_start "$prefix" "$www" "$port"

"$program" 2>>"$work/program.err" & pid=$!
title="Error while querying for order informations"
box=$(e2e_wait_box "$title") || fail "no message box for the unsigned reply"
kit_wait_for 'Order reply refused:  "the reply carries no signature"' "$log" 10 || fail "the log does not say why"
pass "an unsigned reply is refused, the log says why"
e2e_close_box "$title" "$box" || fail "the box does not close"
e2e_wait_exit
pass "the program ended with status 0"

# Signed by the shop, but for another customer's order: no replay.
kit_order_reply "$tool" "$www" "$port" $((64 * 1024)) --sign "$keys/private.pem" --order ORV/87654321/ZZ12CD34/0001
"$program" 2>>"$work/program.err" & pid=$!
box=$(e2e_wait_box "$title") || fail "no message box for another order's reply"
kit_wait_for 'Order reply refused:  "the reply was made for another order"' "$log" 10 || fail "the log does not say why"
pass "a reply signed for another order is refused, the log says why"
e2e_close_box "$title" "$box" || fail "the box does not close"
e2e_wait_exit

kit_order_reply "$tool" "$www" "$port" $((64 * 1024)) --sign "$keys/private.pem"
e2e_start
kit_press_start "$window" "$log" || fail "Start did not start a product"
kit_wait_for "All product finished downloading" "$log" 60 || fail "the download did not end"
cmp -s "$files/Game/setup.exe" "$downloads/Game/setup.exe" || fail "setup.exe differs from its source"
pass "the signed order loads and downloads"
e2e_quit

#!/usr/bin/env bash
# Killed in the middle of a large file and started again: the file on disk is
# verified, only the missing blocks are fetched, and it ends whole.
. "$(dirname "$0")/lib.sh"

size=$((24 * 1024 * 1024))
block=$((256 * 1024))
kit_random_file "$files/Big/big.bin" "$size"
kit_order_reply "$tool" "$www" "$port" "$block"
kit_nginx_start "$prefix" "$www" "$port" 'limit_rate 3m;'

e2e_start
kit_press_start "$window" "$log" || fail "Start did not start a product"
kit_wait_for "block finished:  12 " "$log" 60 || fail "no progress before the kill"
kill -9 "$pid"; wait "$pid" 2>/dev/null || true; pid=
kit_wait_for "GET /files/Big/big.bin" "$prefix/access.log" 10 || fail "nginx did not log the first request"
first=$(kit_bytes_served "$prefix" /files/Big/big.bin)
pass "killed after $first bytes"

e2e_start
kit_press_start "$window" "$log" || fail "Start did not start a product"
kit_wait_for "All product finished downloading" "$log" 120 || fail "the resumed download did not end"
cmp -s "$files/Big/big.bin" "$downloads/Big/big.bin" || fail "the file differs from its source"
grep -q "Starting file checksum" "$log" || fail "the file on disk was not verified"
second=$(( $(kit_bytes_served "$prefix" /files/Big/big.bin) - first ))
# At least blocks 0 to 12 were on disk and verified when the program died.
[ "$second" -le $((size - 13 * block)) ] || fail "fetched $second bytes again, more than what was missing"
pass "second run fetched $second of $size bytes; file whole"
e2e_quit

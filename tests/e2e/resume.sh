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
# Verified blocks are logged as runs, the first one on the speed clock's tick.
kit_wait_for "blocks finished:  0 - [0-9]" "$log" 60 || fail "no progress before the kill"
kill -9 "$pid"; wait "$pid" 2>/dev/null || true; pid=
verified=$(( $(grep -o "blocks finished:  0 - [0-9]*" "$log" | head -n 1 | grep -o "[0-9]*$") + 1 ))
kit_wait_for "GET /files/Big/big.bin" "$prefix/access.log" 10 || fail "nginx did not log the first request"
first=$(kit_bytes_served "$prefix" /files/Big/big.bin)
pass "killed after $first bytes, $verified blocks logged as verified"

e2e_start
kit_press_start "$window" "$log" || fail "Start did not start a product"
kit_wait_for "All product finished downloading" "$log" 120 || fail "the resumed download did not end"
cmp -s "$files/Big/big.bin" "$downloads/Big/big.bin" || fail "the file differs from its source"
grep -q "Starting file checksum" "$log" || fail "the file on disk was not verified"
second=$(( $(kit_bytes_served "$prefix" /files/Big/big.bin) - first ))
# The blocks the log called verified were on disk when the program died.
[ "$second" -le $((size - verified * block)) ] || fail "fetched $second bytes again, more than what was missing"
pass "second run fetched $second of $size bytes; file whole"
e2e_quit

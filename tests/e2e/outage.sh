#!/usr/bin/env bash
# The server goes away in the middle of a file for longer than the program
# used to wait before it gave up, then comes back; later the program itself
# is frozen, as a sleeping laptop is, while the server drops its connection.
# Both files end whole without a click.
. "$(dirname "$0")/lib.sh"

size=$((16 * 1024 * 1024))
block=$((256 * 1024))
kit_random_file "$files/One/one.bin" "$size"
kit_random_file "$files/Two/two.bin" "$size"
kit_order_reply "$tool" "$www" "$port" "$block"
# Slow enough to catch each file half-way with the program's four
# connections per file (the limit is per connection); a client that reads
# nothing for 3 s is dropped, as a server drops a sleeping one.
serve='limit_rate 512k; send_timeout 3s;'
kit_nginx_start "$prefix" "$www" "$port" "$serve"

# failures NAME: the failed requests for that file so far.
failures() { grep -c "Request for .*$1.* failed" "$log" || true; }

e2e_start
kit_press_start "$window" "$log" || fail "Start did not start a product"
kit_wait_for "blocks finished:  0 - [0-9]" "$log" 60 || fail "no progress before the outage"
kit_nginx_stop "$prefix"
# The old budget was eight tries in a row; this build waits at most 1 s
# between tries, so twelve take about ten seconds.
for _ in $(seq 300); do
    [ "$(failures one.bin)" -ge 12 ] && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended during the outage"
    sleep 0.2
done
[ "$(failures one.bin)" -ge 12 ] || fail "only $(failures one.bin) tries during the outage"
grep -q "File stopped" "$log" && fail "the file gave up during the outage"
tries=$(failures one.bin)
kit_nginx_start "$prefix" "$www" "$port" "$serve"
kit_wait_for "Starting file.*two\.bin" "$log" 120 || fail "the first file did not go on after the outage"
cmp -s "$files/One/one.bin" "$downloads/One/one.bin" || fail "one.bin differs from its source"
pass "an outage of $tries failed tries outlasted, one.bin whole"

# Frozen once two.bin has verified blocks (logged on the speed clock's tick).
for _ in $(seq 150); do
    sed -n '/Starting file.*two\.bin/,$p' "$log" | grep -q "blocks finished:" && break
    sleep 0.2
done
sed -n '/Starting file.*two\.bin/,$p' "$log" | grep -q "blocks finished:" || fail "no progress of two.bin before the freeze"
kill -STOP "$pid"
# Frozen for longer than the old budget; meanwhile the server restarts and
# the connection the program held is gone when it wakes.
sleep 4
kit_nginx_stop "$prefix"
kit_nginx_start "$prefix" "$www" "$port" "$serve"
sleep 8
kill -CONT "$pid"
kit_wait_for "All product finished downloading" "$log" 120 || fail "the download did not end after the freeze"
cmp -s "$files/Two/two.bin" "$downloads/Two/two.bin" || fail "two.bin differs from its source"
[ "$(failures two.bin)" -ge 1 ] || fail "the freeze cost two.bin no request: the test did not freeze it mid-file"
grep -q "File stopped" "$log" && fail "a file gave up"
pass "frozen for 12 s mid-file, then continued: two.bin whole"
e2e_quit

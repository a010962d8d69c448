#!/usr/bin/env bash
# An order of 2 000 small files in one product, run under a limit of 256
# descriptors: every file arrives byte for byte, and the program's threads
# and open descriptors, sampled all along the run, stay within their bounds.
E2E_HTTP=1
. "$(dirname "$0")/lib.sh"

count=2000
max_threads=64
max_fds=256
mkdir -p "$files/Many"
# Sizes from one byte to a little over two blocks, so some files end on a
# block boundary and some are a single short block.
for i in $(seq -w 1 $count); do
    head -c $(( (10#$i * 97) % 9000 + 1 )) /dev/urandom > "$files/Many/f$i.bin"
done
kit_order_reply "$tool" "$www" "$port" 4096
kit_nginx_start "$prefix" "$www" "$port" ''

ulimit -n $max_fds
e2e_start
peak_threads=0
peak_fds=0
sample() {
    local threads fds
    threads=$(awk '/^Threads:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) || return 0
    fds=$(find "/proc/$pid/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
    [ -n "$threads" ] && [ "$threads" -gt $peak_threads ] && peak_threads=$threads
    [ "$fds" -gt $peak_fds ] && peak_fds=$fds
    return 0
}
began=$SECONDS
kit_press_start "$window" "$log" || fail "Start did not start a product"
deadline=$((SECONDS + 240))
until grep -q "All product finished downloading" "$log" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "the downloads did not end (peak threads $peak_threads, descriptors $peak_fds)"
    kill -0 "$pid" 2>/dev/null || fail "the program ended during the run"
    sample
    sleep 0.1
done
sample
echo "$count files in $((SECONDS - began)) s; peak threads $peak_threads, descriptors $peak_fds"
[ "$peak_threads" -le $max_threads ] || fail "$peak_threads threads, more than $max_threads"
[ "$peak_fds" -le $max_fds ] || fail "$peak_fds descriptors, more than $max_fds"
pass "threads and descriptors bounded"

diff -r "$files/Many" "$downloads/Many" >/dev/null || fail "the downloaded files differ from their sources"
grep -q "File stopped" "$log" && fail "a file stopped with an error"
pass "every file is byte for byte its source"

# Each file costs a probe and a request; kept-alive connections carry them.
requests=$(grep -c " /files/Many/" "$prefix/access.log")
connections=$(awk '$2 ~ /^\/files\/Many\// { print $NF }' "$prefix/access.log" | sort -u | wc -l)
echo "$requests requests on $connections connections"
[ "$requests" -ge $count ] || fail "only $requests requests for $count files"
[ "$connections" -le 20 ] || fail "$connections connections for $count files: they are not reused"
pass "connections reused across files"
e2e_quit

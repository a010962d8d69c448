# Run by bench/run-program inside the end-to-end tests' set-up.
. "$(dirname "$0")/../tests/e2e/lib.sh"
size_mib=${1:-1024}
block_kib=${2:-1024}

kit_random_file "$files/Big/big.bin" $((size_mib * 1024 * 1024))
kit_order_reply "$tool" "$www" "$port" $((block_kib * 1024))
kit_nginx_start "$prefix" "$www" "$port" ''

# CPU seconds of the program's main thread (the window's) so far.
window_cpu() {
    awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%.2f", ($12 + $13) / hz }' "/proc/$pid/task/$pid/stat"
}
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status"; }

e2e_start
start_rss=$(rss_kib)
cpu0=$(window_cpu)
began=$(date +%s.%N)
kit_press_start "$window" "$log" || fail "Start did not start a product"
kit_wait_for "All product finished downloading" "$log" 1200 || fail "the download did not end"
ended=$(date +%s.%N)
peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
cpu=$(awk -v a="$cpu0" -v b="$(window_cpu)" 'BEGIN { printf "%.2f", b - a }')
log_kib=$(( $(stat -c %s "$log") / 1024 ))
sleep 1 # what the run leaves behind, once its last events are handled
end_rss=$(rss_kib)
cmp -s "$files/Big/big.bin" "$downloads/Big/big.bin" || fail "the file differs from its source"
e2e_quit
awk -v b="$began" -v e="$ended" -v s="$size_mib" -v p="$peak" -v c="$cpu" -v r0="$start_rss" -v r1="$end_rss" -v l="$log_kib" 'BEGIN {
    t = e - b
    printf "%d MiB in %.2f s (%.0f MB/s), program peak RSS %.1f MiB, RSS after the run %.1f MiB above its start,",
        s, t, s * 1048576 / t / 1e6, p / 1024, (r1 - r0) / 1024
    printf " window thread CPU %.2f s, log %d KiB\n", c, l
}'

# Started again: the whole file is checked on disk.
e2e_start
cpu0=$(window_cpu)
began=$(date +%s.%N)
kit_press_start "$window" "$log" || fail "Start did not start a product"
kit_wait_for "All product finished downloading" "$log" 1200 || fail "the check did not end"
ended=$(date +%s.%N)
cpu1=$(window_cpu)
grep -q "Starting file checksum" "$log" || fail "the file on disk was not checked"
e2e_quit
awk -v b="$began" -v e="$ended" -v c0="$cpu0" -v c1="$cpu1" 'BEGIN {
    printf "check of the file on disk: %.2f s, window thread CPU %.2f s\n", e - b, c1 - c0
}'

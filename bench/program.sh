# Run by bench/run-program inside the end-to-end tests' set-up.
. "$(dirname "$0")/../tests/e2e/lib.sh"
size_mib=${1:-1024}
block_kib=${2:-1024}

kit_random_file "$files/Big/big.bin" $((size_mib * 1024 * 1024))
kit_order_reply "$tool" "$www" "$port" $((block_kib * 1024))
kit_nginx_start "$prefix" "$www" "$port" ''

e2e_start
began=$(date +%s.%N)
kit_press_start "$window" "$log" || fail "Start did not start a product"
kit_wait_for "All product finished downloading" "$log" 1200 || fail "the download did not end"
ended=$(date +%s.%N)
peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
cmp -s "$files/Big/big.bin" "$downloads/Big/big.bin" || fail "the file differs from its source"
e2e_quit
awk -v b="$began" -v e="$ended" -v s="$size_mib" -v p="$peak" 'BEGIN {
    t = e - b
    printf "%d MiB in %.2f s (%.0f MB/s), program peak RSS %.1f MiB\n", s, t, s * 1048576 / t / 1e6, p / 1024
}'

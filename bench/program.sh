# Run by bench/run-program inside the end-to-end tests' set-up.
. "$(dirname "$0")/../tests/e2e/lib.sh"
size_mib=${1:-1024}
block_kib=${2:-1024}
runs=${BENCH_RUNS:-3}
# BENCH_CONNECTIONS=N: connections per file (else the program's default).
# BENCH_LOGS=DIR: the program's log of each download, DIR/log-RUN.txt.
# BENCH_PERF=DIR: perf record -g of every thread of the program during each
# download, DIR/perf-RUN.data (a profile, not a figure: it slows the run).
perf_dir=${BENCH_PERF:-}

kit_random_file "$files/Big/big.bin" $((size_mib * 1024 * 1024))
kit_order_reply "$tool" "$www" "$port" $((block_kib * 1024))
kit_nginx_start "$prefix" "$www" "$port" ''

url="$(kit_scheme)://127.0.0.1:$port/files/Big/big.bin"
curl_tls=() aria_tls=()
if [ -n "${KIT_TLS:-}" ]; then
    curl_tls=(--cacert "$KIT_TLS/ca.pem")
    aria_tls=(--ca-certificate="$KIT_TLS/ca.pem")
fi
others="$work/others"
mkdir -p "$others"

# aria2c checks each piece against the SHA-1s of the same bytes, in pieces
# of 1 MiB at least (its smallest).
piece_kib=$(( block_kib > 1024 ? block_kib : 1024 ))
{
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<metalink xmlns="urn:ietf:params:xml:ns:metalink"><file name="big.bin">'
    echo "<size>$((size_mib * 1024 * 1024))</size><pieces length=\"$((piece_kib * 1024))\" type=\"sha-1\">"
    split -b $((piece_kib * 1024)) --filter='sha1sum' "$files/Big/big.bin" | awk '{ print "<hash>" $1 "</hash>" }'
    echo "</pieces><url>$url</url></file></metalink>"
} > "$work/big.meta4"

# CPU seconds (user + system) of every thread of the program so far, and of
# its main thread (the window's) alone.
process_cpu() {
    awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%.2f", ($12 + $13) / hz }' "/proc/$pid/stat"
}
window_cpu() {
    awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%.2f", ($12 + $13) / hz }' "/proc/$pid/task/$pid/stat"
}
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status"; }
# Until the log holds PATTERN (SECONDS at most). tail follows the file
# through inotify: a poll every few milliseconds would take CPU from the
# download it times, and one every 200 ms would blur a one-second download.
wait_log() {
    local follow found=1
    exec {follow}< <(exec timeout "$2" tail -n +1 -F "$log" 2>/dev/null)
    local tail_pid=$!
    grep -q -m 1 -- "$1" <&"$follow" && found=0
    kill "$tail_pid" 2>/dev/null || true
    exec {follow}<&-
    return "$found"
}
# TOOL...: "seconds user+system" of the command, from GNU time.
timed() {
    /usr/bin/time -f '%e %U %S' -o "$work/time.out" "$@" >/dev/null 2>&1 || fail "$1 failed"
    awk '{ printf "%s %.2f", $1, $2 + $3 }' "$work/time.out"
}

rows="$work/rows"
: > "$rows"
for run in $(seq "$runs"); do
    rm -f "$downloads/Big/big.bin" "$log"
    # Each run as the first: no file and nothing remembered of an earlier one.
    rm -f "$config"
    if [ -n "${BENCH_CONNECTIONS:-}" ]; then
        mkdir -p "$(dirname "$config")"
        printf '%s\n' "<?xml version='1.0'?>" "<config>" " <folders><download>$downloads</download></folders>" \
            " <transfer><connectionsPerFile>$BENCH_CONNECTIONS</connectionsPerFile></transfer>" "</config>" > "$config"
    fi
    e2e_start
    start_rss=$(rss_kib)
    perf_pid=
    if [ -n "$perf_dir" ]; then
        mkdir -p "$perf_dir"
        perf record -F 999 -g -o "$perf_dir/perf-$run.data" -p "$pid" 2>"$perf_dir/perf-$run.err" & perf_pid=$!
        sleep 0.5
    fi
    cpu0=$(process_cpu) wcpu0=$(window_cpu)
    began=$(date +%s.%N)
    kit_press_start "$window" "$log" || fail "Start did not start a product"
    wait_log "All product finished downloading" 1200 || fail "the download did not end"
    ended=$(date +%s.%N)
    cpu=$(awk -v a="$cpu0" -v b="$(process_cpu)" 'BEGIN { printf "%.2f", b - a }')
    wcpu=$(awk -v a="$wcpu0" -v b="$(window_cpu)" 'BEGIN { printf "%.2f", b - a }')
    [ -z "$perf_pid" ] || { kill -INT "$perf_pid"; wait "$perf_pid" || true; }
    peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
    log_kib=$(( $(stat -c %s "$log") / 1024 ))
    sleep 1 # what the run leaves behind, once its last events are handled
    end_rss=$(rss_kib)
    cmp -s "$files/Big/big.bin" "$downloads/Big/big.bin" || fail "the file differs from its source"
    [ -z "${BENCH_LOGS:-}" ] || cp "$log" "$BENCH_LOGS/log-$run.txt"
    e2e_quit

    # Started again: the whole file is checked on disk.
    rm -f "$log"
    e2e_start
    check_began=$(date +%s.%N)
    kit_press_start "$window" "$log" || fail "Start did not start a product"
    # Each start begins a new log.
    wait_log "All product finished downloading" 1200 || fail "the check did not end"
    grep -q "Starting file checksum" "$log" || fail "the file on disk was not checked"
    check_ended=$(date +%s.%N)
    e2e_quit

    rm -f "$others/big.bin"
    curl_row=$(timed curl -s "${curl_tls[@]}" -o "$others/big.bin" "$url")
    rm -f "$others/big.bin"
    aria_row=$(timed aria2c -q "${aria_tls[@]}" --metalink-file="$work/big.meta4" --dir="$others" \
        --split=1 --max-connection-per-server=1 --file-allocation=falloc --allow-overwrite=true \
        --auto-file-renaming=false --realtime-chunk-checksum=true)
    openssl_row=$(timed openssl sha1 "$others/big.bin")
    rm -f "$others/big.bin"

    awk -v b="$began" -v e="$ended" -v cb="$check_began" -v ce="$check_ended" -v s="$size_mib" -v p="$peak" \
        -v c="$cpu" -v w="$wcpu" -v r0="$start_rss" -v r1="$end_rss" -v l="$log_kib" \
        -v curl="$curl_row" -v aria="$aria_row" -v ossl="$openssl_row" 'BEGIN {
        split(curl, cu, " "); split(aria, ar, " "); split(ossl, os, " ")
        gib = s / 1024
        printf "run: program %.2f s (%.0f MB/s, CPU %.2f s/GiB, window thread %.2f s), check %.2f s;", \
            e - b, s * 1048576 / (e - b) / 1e6, c / gib, w, ce - cb
        printf " curl %.2f s (CPU %.2f s/GiB), aria2c %.2f s, openssl sha1 %.2f s;", \
            cu[1], cu[2] / gib, ar[1], os[1]
        printf " peak RSS %.1f MiB, RSS after the run %.1f MiB above its start, log %d KiB\n", \
            p / 1024, (r1 - r0) / 1024, l
        print e - b, c / gib, ce - cb, cu[1], cu[2] / gib, ar[1], os[1], p / 1024, w > "/dev/stderr"
    }' 2>>"$rows"
done

# Medians of the runs; the ratios are taken within each run first.
awk -v s="$size_mib" -v blk="$block_kib" '
function median(list,    n, i, j, t, a) {
    n = split(list, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
{
    prog = prog " " $1; pcpu = pcpu " " $2; chk = chk " " $3; cu = cu " " $4; cucpu = cucpu " " $5
    ar = ar " " $6; os = os " " $7; rss = rss " " $8; win = win " " $9
    rc = rc " " ($1 / $4); ra = ra " " ($1 / $6); rcpu = rcpu " " ($2 / ($5 > 0.01 ? $5 : 0.01)); rk = rk " " ($3 / $7)
}
END {
    printf "\n%d MiB in %d KiB blocks, medians of %d runs\n\n", s, blk, NR
    printf "| what                          | seconds | CPU s/GiB |\n|---|---|---|\n"
    printf "| program: download + check     | %7.2f | %9.2f |\n", median(prog), median(pcpu)
    printf "| curl -o (no check)            | %7.2f | %9.2f |\n", median(cu), median(cucpu)
    printf "| aria2c (Metalink, SHA-1)      | %7.2f |       n/a |\n", median(ar)
    printf "| program: check on disk        | %7.2f |       n/a |\n", median(chk)
    printf "| openssl sha1                  | %7.2f |       n/a |\n\n", median(os)
    printf "| ratio (median of the runs)    | value | target |\n|---|---|---|\n"
    printf "| download / curl               | %5.2f | <= 1.1 |\n", median(rc)
    printf "| download / aria2c             | %5.2f | <= 0.5 |\n", median(ra)
    printf "| CPU per GiB / curl'"'"'s          | %5.2f | <= 2   |\n", median(rcpu)
    printf "| check / openssl sha1          | %5.2f | <= 0.6 |\n", median(rk)
    printf "\npeak RSS of the program %.1f MiB (median), window thread CPU %.2f s (median)\n", median(rss), median(win)
}' "$rows"

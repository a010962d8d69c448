#!/usr/bin/env bash
# An order whose records would land on one path: product folders that clean
# to one name, files that differ only in letter case, a device name and its
# safe form, names whose last component is the same. Every record keeps a
# file of its own, byte for byte its source.
. "$(dirname "$0")/lib.sh"

# "source|path on disk", in reply order (folders and files sorted by name).
hostile=$'Hos\ntile'
expected=(
    "Game X/CON|Game X/_CON (2)"
    "Game X/X.BIN|Game X/X.BIN"
    "Game X/_CON|Game X/_CON"
    'Game X/a\x.bin|Game X/x (2).bin'
    "Game X/x.bin|Game X/x (3).bin"
    "Game: X/x.bin|Game X (2)/x.bin"
    "game x/readme.txt|game x (3)/readme.txt"
    # Hostile names: devices Windows knows, a right-to-left override that
    # fakes an extension, a line break, markup.
    "$hostile/NUL .txt|Hostile/_NUL .txt"
    "$hostile/COM¹|Hostile/_COM¹"
    "$hostile/conin\$.log|Hostile/_conin\$.log"
    "$hostile"$'/setup\u202Efdp.exe|Hostile/setupfdp.exe'
    "$hostile"$'/line\nbreak.txt|Hostile/linebreak.txt'
    "$hostile/<b>bold<b> & <img src=x>.txt|Hostile/bboldb & img src=x.txt"
)
size=100000
for entry in "${expected[@]}"; do
    kit_random_file "$files/${entry%%|*}" "$size"
    size=$((size + 70001))
done
kit_order_reply "$tool" "$www" "$port" $((64 * 1024))
kit_nginx_start "$prefix" "$www" "$port"

e2e_start
kit_press_start "$window" "$log" || fail "Start did not start a product"
kit_wait_for "All product finished downloading" "$log" 120 || fail "the downloads did not end"
for entry in "${expected[@]}"; do
    cmp -s "$files/${entry%%|*}" "$downloads/${entry#*|}" || fail "${entry#*|} is not its source ${entry%%|*}"
done
count=$(find "$downloads" -type f | wc -l)
[ "$count" -eq "${#expected[@]}" ] || fail "$count files on disk for ${#expected[@]} records"
pass "one file per record, each byte for byte its source"
[ "$(grep -c "is saved as\|goes to folder" "$log")" -eq 5 ] || fail "not every renaming is logged"
pass "every renaming logged"
grep -qF '"Hos\ntile"' "$log" || fail "the name with a line break is not logged escaped"
bad=$(grep -cvE '^(DEBUG|WARNING|CRITICAL|FATAL) : |^----------------- ' "$log" || true)
[ "$bad" -eq 0 ] || fail "$bad lines of the log are not whole entries"
pass "one line per entry in the log"
e2e_quit

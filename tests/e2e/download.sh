#!/usr/bin/env bash
# A whole order downloaded as a user does it: Start pressed on the tool bar,
# every file compared with its source, the settings and the log as written.
. "$(dirname "$0")/lib.sh"

kit_random_file "$files/Game/setup.exe" $((3 * 1024 * 1024))
kit_random_file "$files/Game/data.bin" $((5 * 1024 * 1024 + 123))
kit_random_file "$files/Disc/disc.iso" $((4 * 1024 * 1024))
kit_random_file "$files/Docs/manual.pdf" $((1024 * 1024 + 5))
kit_random_file "$files/Docs/notes.txt" 10
# A name holding the access code: the log masks it wherever it stands.
kit_random_file "$files/Docs/AB12CD34.txt" 20
echo '{"products": {"Docs": {"files": {"manual.pdf": {"file_id": "31", "desc": "Manual"}}}}}' > "$files/order.json"
mkdir -p "$www/mirror/Docs"
cp "$files/Docs/manual.pdf" "$www/mirror/Docs/manual.pdf"
kit_order_reply "$tool" "$www" "$port" $((256 * 1024))
kit_nginx_start "$prefix" "$www" "$port" 'location = /files/Docs/manual.pdf { return 302 /mirror/Docs/manual.pdf; }'

e2e_start
kit_press_start "$window" "$log" || fail "Start did not start a product"
kit_wait_for "All product finished downloading" "$log" 120 || fail "the downloads did not end"
for f in Game/setup.exe Game/data.bin Disc/disc.iso Docs/manual.pdf Docs/notes.txt Docs/AB12CD34.txt; do
    cmp -s "$files/$f" "$downloads/$f" || fail "$f differs from its source"
done
pass "every file is byte for byte its source"
grep -q "GET /mirror/Docs/manual.pdf 200" "$prefix/access.log" || fail "the redirected file did not come from its target"
grep -q "GET /pakto.ws.php/dlfinished/31/12345678 200" "$prefix/access.log" || fail "no statistics notice"
pass "redirect followed, statistics sent"
grep -q "Querying url 'https://127.0.0.1:$port/pakto.php/ORV/12345678/\*\*\*\*\*\*\*\*/0001'" "$log" \
    || fail "the query did not go to the https address"
grep -q "Trusting the extra CA" "$log" || fail "the build's CA was not added"
grep -q "http://" "$log" && fail "a plain http address in the log"
pass "everything over https"

e2e_quit
head -n 4 "$config" | diff - <(printf "<?xml version='1.0'?>\n<config>\n <folders>\n  <download>%s</download>\n" "$downloads") \
    || fail "config.xml does not start with the download folder"
grep -Eq "<Game\.[0-9]+\.[0-9a-f]{8}>" "$config" && grep -q "  <enabled>@Variant(AAAAAQAB)</enabled>" "$config" || fail "no session in config.xml"
[ "$(head -n 1 "$log")" = "----------------- Starting logging session " ] || fail "log.txt does not start the session"
[ "$(tail -n 1 "$log")" = "----------------- Closing logging session " ] || fail "log.txt does not close the session"
grep -q ' \* code:  "\*\*\*\*\*\*\*\*" ' "$log" || fail "the code line is missing"
grep -q "AB12CD34" "$log" && fail "the access code reached the log"
grep -q '\*\*\*\*\*\*\*\*\.txt' "$log" || fail "the file name with the code is not in the log, masked"
pass "config.xml and log.txt as written"

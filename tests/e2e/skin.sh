#!/usr/bin/env bash
# The order turns the skin on: the style sheet and its image come from the
# order server and the window takes their look.
. "$(dirname "$0")/lib.sh"

kit_random_file "$files/Game/setup.exe" 1000
mkdir -p "$www/css"
cp "$root/res/icons/folder.png" "$www/css/folder.png"
# A local image of another colour: the skin may not show it, nor change
# what the window says.
local="$work/local.png"
convert -size 64x64 xc:'#00ff00' "$local"
cat > "$www/css/0001.css" <<CSS
QStatusBar { background-color: #ff00ff; }
QPushButton#downloadFolderButton { qproperty-icon: @IMG@folder.png@; }
QPushButton#quitButton { qproperty-text: "Update now"; }
QStatusBar#statusBar { background-image: url($local); }
CSS
kit_order_reply "$tool" "$www" "$port" 4096 --skin
kit_nginx_start "$prefix" "$www" "$port"

e2e_start
kit_wait_for "Saved image as" "$log" 30 || fail "the image was not cached"
grep -q "GET /css/0001.css 200" "$prefix/access.log" || fail "no style sheet request"
shot="$work/shot.png"
# The window repaints with the skin when its event loop gets to it: look
# until it shows, for up to 20 s on a busy machine.
for _ in $(seq 40); do
    import -window root "$shot"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    colour=$(convert "$shot" -format "%[hex:p{$((X + WIDTH / 2)),$((Y + HEIGHT - 4))}]" info:)
    [ "${colour:0:6}" = "FF00FF" ] && break
    sleep 0.5
done
[ "${colour:0:6}" = "FF00FF" ] || fail "the status bar is $colour, not the skin's FF00FF"
pass "the status bar has the skin's colour"
[ "$(grep -c "Skin declaration dropped" "$log")" -eq 2 ] || fail "the text and the local image were not both dropped"
grep -q 'dropped: "qproperty-text: "Update now""' "$log" || fail "the button's text rule was not dropped"
pass "no text and no local image from the skin"
e2e_quit

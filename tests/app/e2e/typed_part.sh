#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The part typed in the window, on a virtual X display: a 6000 x 4000 picture opened from
# the command line, 1080 x 1080 at (100, 200) typed into the fields X, Y, Ширина and Висота
# with the keyboard, and Save cropped (Ctrl+Shift+S) writes exactly that part, pixel for
# pixel.
#   typed_part.sh RAMKOR E2E_CHECK
# Exit 77 (skipped) only when Xvfb is not installed.
set -euo pipefail

ramkor=$1
check=$2
source "$(dirname "$0")/e2e_lib.sh"
e2e_begin xdotool import
start_display 1280x1024
unset QT_QPA_PLATFORM QT_SCALE_FACTOR

"$check" make-large "$work/large.bmp" 6000 4000 || fail "cannot make the picture"

LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan_suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
    "$ramkor" "$work/large.bmp" >"$work/ramkor.log" 2>&1 &
app_pid=$!
main=$(wait_windows 1) || fail "the main window did not appear"

# The window's client area is the menu bar over the 695 x 469 panel; the editor stands at
# (0, 5) on the panel, the fields at (493, 205) and (616, 205) for X and Y, (493, 233) and
# (616, 233) for Ширина and Висота, each 24 high.
eval "$(xdotool getwindowgeometry --shell "$main")"
menu=$((HEIGHT - 469))
# Reading the picture takes a moment: its display copy then fills the editor.
shown=""
for _ in $(seq 120); do
    sleep 0.25
    import -window "$main" "$work/window.png"
    if "$check" reddish "$work/window.png" 220 $((menu + 100)); then
        shown=yes
        break
    fi
done
[[ -n "$shown" ]] || fail "the picture was not shown"

# field X Y VALUE: click the field, type the value over its text; the next click or key
# that leaves the field enters it.
field() {
    xdotool mousemove --window "$main" --sync "$1" $((menu + $2)) click 1
    sleep 0.2
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 20 "$3"
}
xdotool windowfocus --sync "$main"
sleep 0.2
# In the order of the fields: a place stays as typed, the size then cut at the edge.
field 530 217 100
field 652 217 200
field 530 245 1080
field 652 245 1080
xdotool key --clearmodifiers Return
sleep 0.3

keys "$main" ctrl+shift+s
dialog=$(wait_windows 2) || fail "Ctrl+Shift+S opened no dialog"
answer_dialog "$dialog" "$work/part.png" || fail "the save cropped dialog did not take the name"
wait_file "$work/part.png" || fail "no cropped part was saved"
"$check" part "$work/part.png" "$work/large.bmp" 100 200 1080 1080 || fail "the saved part is not the typed one"

keys "$main" Escape
wait_end || fail "Esc did not end the program"
wait "$app_pid" || fail "the program ended with an error: $(cat "$work/ramkor.log")"
app_pid=""
echo "typed part saved exactly"
rm -rf "$work"

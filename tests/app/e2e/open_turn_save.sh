#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program as a user drives it, on a virtual X display: open a picture through the real
# dialog with the keyboard, turn it right, save it as PNG, and check the file and the screen;
# then click the editor, work the frame with its keys, save the cropped part through its own
# dialog and check its pixels against the part that ramkor-cli computes for the same steps.
#   open_turn_save.sh RAMKOR E2E_CHECK RAMKOR_CLI
# Exit 77 (skipped) only when Xvfb is not installed.
set -euo pipefail

ramkor=$1
check=$2
cli=$3
source "$(dirname "$0")/e2e_lib.sh"
e2e_begin xdotool import xdpyinfo
start_display 1280x1024
unset QT_QPA_PLATFORM

"$check" make "$work/in.png"

# Under the sanitizers, leaks of system libraries are not the program's.
LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan_suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
    "$ramkor" >"$work/ramkor.log" 2>&1 &
app_pid=$!
main=$(wait_windows 1) || fail "the main window did not appear"
[[ "$(xdotool getwindowname "$main")" == "Ramkor" ]] || fail "main window title: $(xdotool getwindowname "$main")"
sleep 0.5

keys "$main" ctrl+o
dialog=$(wait_windows 2) || fail "Ctrl+O opened no dialog"
answer_dialog "$dialog" "$work/in.png" || fail "the open dialog did not take the file"

keys "$main" ctrl+Right
sleep 0.3
keys "$main" ctrl+s
dialog=$(wait_windows 2) || fail "Ctrl+S opened no dialog"
[[ "$(xdotool getwindowname "$dialog")" == "Зберегти файл як" ]] || fail "save dialog title: $(xdotool getwindowname "$dialog")"
answer_dialog "$dialog" "$work/out.png" || fail "the save dialog did not take the name"

wait_file "$work/out.png" || fail "nothing was saved"
"$check" saved "$work/out.png" "$work/in.png" || fail "the saved picture is wrong"

sleep 0.3
import -window "$main" "$work/window.png"
"$check" shown "$work/window.png" || fail "the screen does not show the turned picture ($work/window.png)"

# The frame by keyboard: a click gives the editor the keys (and leaves the frame as it is).
# The turned 40 x 60 picture is shown 302 x 454; the frame carried from the unturned display
# is 442 x 294. Alt+Left pulls its east side in (the first step to the display's edge), Alt+Up
# its south side, Shift+arrows move it.
frame_keys=(
    "alt+Left 100" "alt+Up 100" "shift+Right 5" "shift+Down 3" "Left 2" "alt+Right 1"
)
xdotool mousemove --window "$main" --sync 150 200 click 1
sleep 0.3
script="control 446 458
anchor 11
lock off
open $work/in.png
rotate right
"
for step in "${frame_keys[@]}"; do
    read -r combo count <<<"$step"
    keys "$main" --repeat "$count" --delay 5 "$combo"
    key=${combo##*+}
    key=${key,,}
    modifier=""
    [[ "$combo" == *+* ]] && modifier=" ${combo%%+*}"
    for _ in $(seq "$count"); do script+="key $key$modifier"$'\n'; done
done
script+="crop-rect"$'\n'
rect=$("$cli" run - <<<"$script") || fail "ramkor-cli could not compute the part: $rect"
[[ "$rect" =~ ^rect=([0-9]+),([0-9]+),([0-9]+),([0-9]+)( lossless=(yes|no))?$ ]] || fail "ramkor-cli printed: $rect"
part=("${BASH_REMATCH[@]:1:4}")
echo "the part of the frame: $rect"

keys "$main" ctrl+shift+s
dialog=$(wait_windows 2) || fail "Ctrl+Shift+S opened no dialog"
[[ "$(xdotool getwindowname "$dialog")" == "Зберегти обрізане як" ]] ||
    fail "save cropped dialog title: $(xdotool getwindowname "$dialog")"
answer_dialog "$dialog" "$work/part.png" || fail "the save cropped dialog did not take the name"
wait_file "$work/part.png" || fail "no cropped part was saved"
"$check" cropped "$work/part.png" "$work/in.png" "${part[@]}" || fail "the saved part is wrong"

# Esc ends the program at once, without a question.
keys "$main" Escape
wait_end || fail "Esc did not end the program"
wait "$app_pid" || fail "the program ended with an error: $(cat "$work/ramkor.log")"
app_pid=""
echo "open, turn, save, save cropped: all as expected"
rm -rf "$work"

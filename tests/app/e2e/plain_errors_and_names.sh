#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What a user meets around saving, on a virtual X display: a save to an extension no writer
# serves gets a plain box and the turned picture stays; Save cropped proposes NAME-crop.jpg
# and Enter writes it; a bare name gets the format's extension (noext.jpg); Enter on a
# proposed name that is there asks first; the ratio is remembered, and --reset-settings
# forgets it.
#   plain_errors_and_names.sh RAMKOR E2E_CHECK
# Exit 77 (skipped) only when Xvfb is not installed.
set -euo pipefail

ramkor=$1
check=$2
source "$(dirname "$0")/e2e_lib.sh"
e2e_begin xdotool od md5sum
start_display 1280x1024
unset QT_QPA_PLATFORM

"$check" make "$work/photo.jpg"
settings="$XDG_CONFIG_HOME/Ramkor/Ramkor.conf"

is_jpeg() {
    [[ "$(od -An -tx1 -N3 "$1" | tr -d ' ')" == "ffd8ff" ]]
}
# confirm DIALOG [NAME]: types NAME over the proposed one (none: keeps it) and presses Enter.
confirm() {
    xdotool windowfocus --sync "$1"
    sleep 0.3
    if [[ $# -gt 1 ]]; then
        xdotool key ctrl+a
        xdotool type --delay 10 "$2"
        sleep 0.3
    fi
    xdotool key Return
    sleep 0.5
}

start "$work/photo.jpg"
main=$(wait_windows 1) || fail "the main window did not appear"
sleep 1
keys "$main" ctrl+Right
sleep 0.3

# An extension no writer serves: a plain box titled Ramkor; Enter closes it and the program
# carries on with the turned picture.
keys "$main" ctrl+s
dialog=$(wait_windows 2) || fail "Ctrl+S opened no dialog"
confirm "$dialog" "x.avif"
box=$(wait_windows 2) || fail "no box after saving to x.avif"
[[ "$(xdotool getwindowname "$box")" == "Ramkor" ]] || fail "the box's title: $(xdotool getwindowname "$box")"
keys "$box" Return
wait_back 1 || fail "Enter did not close the box"
sleep 0.3
alive || fail "the failed save ended the program"
[[ ! -e "$work/x.avif" ]] || fail "x.avif was written"

# Save cropped proposes photo-crop.jpg beside the picture: Enter writes it.
keys "$main" ctrl+shift+s
dialog=$(wait_windows 2) || fail "Ctrl+Shift+S opened no dialog"
confirm "$dialog"
wait_file "$work/photo-crop.jpg" || fail "Enter on the proposed name wrote no photo-crop.jpg"
is_jpeg "$work/photo-crop.jpg" || fail "photo-crop.jpg is no JPEG"

# A bare name takes the extension of the format selected, JPEG's.
keys "$main" ctrl+shift+s
dialog=$(wait_windows 2) || fail "the second Ctrl+Shift+S opened no dialog"
confirm "$dialog" "noext"
wait_file "$work/noext.jpg" || fail "the name noext was not written as noext.jpg"
is_jpeg "$work/noext.jpg" || fail "noext.jpg is no JPEG"
[[ ! -e "$work/noext" ]] || fail "a file noext was written"

# Enter on the proposed photo.jpg, which is there: asked first; No keeps the file.
before=$(md5sum <"$work/photo.jpg")
keys "$main" ctrl+s
dialog=$(wait_windows 2) || fail "Ctrl+S opened no dialog"
confirm "$dialog"
question=$(wait_windows 3) || fail "Enter on an existing proposed name did not ask"
xdotool windowfocus --sync "$question"
xdotool key Escape
sleep 0.5
[[ "$(md5sum <"$work/photo.jpg")" == "$before" ]] || fail "photo.jpg was replaced without a yes"
xdotool windowfocus --sync "$dialog"
xdotool key Escape
wait_back 1 || fail "the save dialog did not close"

# Saved under a name of its own, the turn is kept and the program ends without a question.
keys "$main" ctrl+s
dialog=$(wait_windows 2) || fail "Ctrl+S opened no dialog"
confirm "$dialog" "turned"
wait_file "$work/turned.jpg" || fail "turned was not written as turned.jpg"
keys "$main" Escape
wait_end || fail "Esc did not end the program"
wait "$app_pid" || fail "the program ended with an error: $(cat "$work/ramkor.log")"
app_pid=""

# The picture's own ratio, taken and applied, is in the settings once the window closes.
start "$work/photo.jpg"
main=$(wait_windows 1) || fail "the main window did not appear again"
sleep 1
keys "$main" ctrl+alt+h
keys "$main" ctrl+alt+Return
sleep 0.3
keys "$main" Escape
wait_end || fail "Esc did not end the second run"
app_pid=""
grep -qx 'ratio=3:2' "$settings" || fail "the ratio was not remembered: $(cat "$settings" 2>&1)"

start --reset-settings
main=$(wait_windows 1) || fail "the main window did not appear after --reset-settings"
[[ ! -e "$settings" ]] || fail "--reset-settings kept the settings"
keys "$main" Escape
wait_end || fail "Esc did not end the third run"
app_pid=""
grep -qx 'ratio=3:4' "$settings" || fail "after --reset-settings the ratio is not 3:4: $(cat "$settings" 2>&1)"
echo "plain errors, proposed names, remembered settings: all as expected"
rm -rf "$work"

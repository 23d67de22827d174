#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program keeps the user's work, on a virtual X display of 1024 x 768: Esc on the plain
# box of a file that is no picture carries on; Ctrl+S before any picture does nothing; Esc after a turn asks first, and
# Enter there saves; the windows lie on the screen, also scaled by two.
#   nothing_lost.sh RAMKOR E2E_CHECK
# Exit 77 (skipped) only when Xvfb is not installed.
set -euo pipefail

ramkor=$1
check=$2
source "$(dirname "$0")/e2e_lib.sh"
e2e_begin xdotool import xwininfo
start_display 1024x768
unset QT_QPA_PLATFORM QT_SCALE_FACTOR

"$check" make "$work/in.png"
printf 'this is no picture' >"$work/junk.png"
printf 'precious' >"$work/keep.png"

# inside WINDOW: the window lies on the 1024 x 768 screen; prints its left and top.
inside() {
    local info x y w h
    info=$(xwininfo -id "$1")
    x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
    y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
    w=$(awk '/Width:/ {print $2}' <<<"$info")
    h=$(awk '/Height:/ {print $2}' <<<"$info")
    echo "$x $y"
    ((x >= 0 && y >= 0 && (x + w <= 1024 || x == 0) && (y + h <= 768 || y == 0)))
}

# Scaled by two, the window is larger than the screen: its top-left corner shows.
QT_SCALE_FACTOR=2 start
main=$(wait_windows 1) || fail "the main window did not appear (scaled)"
sleep 0.5
where=$(inside "$main") || fail "the scaled window is off the screen at $where"
[[ "$where" == "0 0" ]] || fail "the scaled window is at $where, not the screen's corner"
keys "$main" Escape
wait_end || fail "Esc without a picture did not end the program at once"
app_pid=""

# Unscaled, the window is moved left just enough to fit and keeps its height.
start "$work/junk.png"
main=$(xdotool search --sync --onlyvisible --name '^Ramkor$' | head -n 1)
box=$(wait_windows 2) || fail "no plain box for a file that is no picture"
[[ "$box" != "$main" ]] || box=$(xdotool search --onlyvisible --pid "$app_pid" | grep -v "^$main\$" | head -n 1)
where=$(inside "$main") || fail "the window is off the screen at $where"
[[ "$where" == *" 231" ]] || fail "the window left its stored height: $where"

# Esc on the plain box carries on.
keys "$box" Escape
wait_back 1 || fail "Esc did not close the plain box"
sleep 0.5
alive || fail "Esc on the plain box ended the program"

# Ctrl+S before any picture: no dialog, no file touched.
keys "$main" ctrl+s
sleep 1
[[ $(count_windows) == 1 ]] || fail "Ctrl+S without a picture opened a window"
[[ "$(cat "$work/keep.png")" == "precious" ]] || fail "keep.png was touched"

# Open, turn; Esc asks; Esc on the question stays.
keys "$main" ctrl+o
dialog=$(wait_windows 2) || fail "Ctrl+O opened no dialog"
answer_dialog "$dialog" "$work/in.png" || fail "the open dialog did not take the file"
keys "$main" ctrl+Right
sleep 0.3
keys "$main" Escape
question=$(wait_windows 2) || fail "Esc after a turn did not ask"
[[ "$(xdotool getwindowname "$question")" == "Ramkor" ]] || fail "the question's title: $(xdotool getwindowname "$question")"
keys "$question" Escape
wait_back 1 || fail "Esc did not close the question"
sleep 0.5
alive || fail "Esc on the question ended the program"

# Asked again; Enter saves: the save dialog, then the program ends with the file written.
keys "$main" Escape
question=$(wait_windows 2) || fail "the second Esc did not ask"
keys "$question" Return
sleep 0.5
dialog=$(wait_windows 2) || fail "Save in the question opened no save dialog"
answer_dialog "$dialog" "$work/out.png" || fail "the save dialog did not take the name"
wait_end || fail "the program did not end after saving"
wait "$app_pid" || fail "the program ended with an error: $(cat "$work/ramkor.log")"
app_pid=""
"$check" saved "$work/out.png" "$work/in.png" || fail "the saved picture is wrong"
echo "nothing lost: all as expected"
rm -rf "$work"

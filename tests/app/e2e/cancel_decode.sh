#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cancel stops a decode that takes seconds: the program opens a real 8192 x 8192 HEIC grid
# (4096 tiles) named on its command line; Esc on the progress dialog kills the decoding
# process, shows no picture and no message, and the window works on at once: a picture
# opened next is turned and saved.
#   cancel_decode.sh RAMKOR E2E_CHECK SLOW_HEIC
# Exit 77 (skipped) only when Xvfb is not installed.
set -euo pipefail

ramkor=$1
check=$2
slow=$3
source "$(dirname "$0")/e2e_lib.sh"
e2e_begin xdotool import pgrep
start_display 1024x768
unset QT_QPA_PLATFORM QT_SCALE_FACTOR

"$check" make "$work/in.png"
cp "$slow" "$work/slow.heic"

LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan_suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
    "$ramkor" "$work/slow.heic" >>"$work/ramkor.log" 2>&1 &
app_pid=$!
main=$(xdotool search --sync --onlyvisible --name '^Ramkor$' | head -n 1)
progress=$(wait_windows 2) || fail "no progress dialog while the grid is decoded"
[[ "$progress" != "$main" ]] || progress=$(xdotool search --onlyvisible --pid "$app_pid" | grep -v "^$main\$" | head -n 1)
# The program's starter makes the decoders; the one at work is its child, confined.
starters=$(pgrep -P "$app_pid" -x ramkor-decode || true)
[[ -n "$starters" ]] || fail "no decoder starter runs while the picture is read"
decoders=$(for s in $starters; do pgrep -P "$s" -x ramkor-decode || true; done)
[[ -n "$decoders" ]] || fail "no decoding process runs while the picture is read"
for pid in $decoders; do
    seccomp=$(awk '/^Seccomp:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [[ -z "$seccomp" || $seccomp == 2 || -n "${RAMKOR_SANITIZED:-}" ]] ||
        fail "the decoding process $pid runs without its filter (Seccomp: $seccomp)"
done

keys "$progress" Escape
gone=no
for _ in $(seq 20); do
    if [[ $(count_windows) -le 1 ]]; then
        gone=yes
        break
    fi
    sleep 0.1
done
[[ $gone == yes ]] || fail "Esc did not close the progress dialog"
for pid in $decoders; do
    for _ in $(seq 20); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    ! kill -0 "$pid" 2>/dev/null || [[ $(ps -o stat= -p "$pid" 2>/dev/null) == Z* ]] ||
        fail "the decoding process $pid still runs after Cancel"
done
alive || fail "Cancel ended the program"
sleep 0.3
[[ $(count_windows) == 1 ]] || fail "a message appeared after Cancel"
import -window "$main" "$work/after-cancel.png"
"$check" blank "$work/after-cancel.png" || fail "a picture is shown after Cancel"

# The window works on: open a picture, turn it, save it.
keys "$main" ctrl+o
dialog=$(wait_windows 2) || fail "Ctrl+O opened no dialog after Cancel"
answer_dialog "$dialog" "$work/in.png" || fail "the open dialog did not take the file"
sleep 0.5
keys "$main" ctrl+Right
sleep 0.3
keys "$main" ctrl+s
dialog=$(wait_windows 2) || fail "Ctrl+S opened no dialog"
answer_dialog "$dialog" "$work/out.png" || fail "the save dialog did not take the name"
wait_file "$work/out.png" || fail "out.png was not written"
sleep 0.5
"$check" saved "$work/out.png" "$work/in.png" || fail "the picture saved after Cancel is wrong"
echo "cancel decode: all as expected"
rm -rf "$work"

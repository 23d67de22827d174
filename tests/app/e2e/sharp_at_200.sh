#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The picture as sharp as the screen allows, on a virtual X display of 1920 x 1200: a
# 3000 x 2000 picture of one-pixel lines and small text opened at QT_SCALE_FACTOR=1 and
# at 2. At 2 the editor's picture matches the picture shrunk straight to the display
# copy's device size about as closely as at 1 it matches the shrink to its own size, and
# shows no 2 x 2 blocks.
#   sharp_at_200.sh RAMKOR E2E_CHECK
# Exit 77 (skipped) only when Xvfb is not installed.
set -euo pipefail

ramkor=$1
check=$2
source "$(dirname "$0")/e2e_lib.sh"
e2e_begin xdotool import
start_display 1920x1200
unset QT_QPA_PLATFORM QT_SCALE_FACTOR
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan_suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

"$check" make-fine "$work/fine.png"

# shot SCALE: the program opens the picture at that scale; its window is saved as
# $work/shot-SCALE.png, once it shows the red corner.
shot() {
    QT_SCALE_FACTOR=$1 "$ramkor" "$work/fine.png" >"$work/ramkor.log" 2>&1 &
    app_pid=$!
    local main
    main=$(wait_windows 1) || fail "the main window did not appear at scale $1"
    for _ in $(seq 40); do
        sleep 0.25
        import -window "$main" "$work/shot-$1.png"
        "$check" sharp "$work/shot-$1.png" "$work/fine.png" "$2" "$3" >/dev/null 2>&1 && break
    done
    keys "$main" Escape
    wait_end || fail "Esc did not end the program at scale $1"
    wait "$app_pid" || fail "the program ended with an error at scale $1"
    app_pid=""
}

# The window's editor: a 446 x 458 control, border 2; the 3000 x 2000 picture fits it at
# 442 x 294 logical pixels, 884 x 588 device pixels at 200 %.
shot 1 442 294
before=$("$check" sharp "$work/shot-1.png" "$work/fine.png" 442 294) || fail "scale 1: $before"
shot 2 884 588
"$check" sharp "$work/shot-2.png" "$work/fine.png" 884 588 "$before" || fail "the picture at 200 % is not sharp"
echo "the picture at 200 % is as sharp as the screen allows"
rm -rf "$work"

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program started as a file manager starts it, on a virtual X display: ramkor FILE shows
# the picture; ramkor MISSING shows the plain box and, after OK, the empty window; an unknown
# option ends with 2 before any window.
#   command_line.sh RAMKOR E2E_CHECK
# Exit 77 (skipped) only when Xvfb is not installed.
set -euo pipefail

ramkor=$1
check=$2
source "$(dirname "$0")/e2e_lib.sh"
e2e_begin xdotool import
start_display 1280x1024
unset QT_QPA_PLATFORM
# Under the sanitizers, leaks of system libraries are not the program's.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan_suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

"$check" make "$work/in.png"

# start ARGS...: starts the program in the work folder, so that a relative name is tried.
start() {
    (cd "$work" && exec "$ramkor" "$@") >"$work/ramkor.log" 2>&1 &
    app_pid=$!
}
# until_shown WINDOW MODE: the window's picture passes e2e_check MODE within a few seconds.
until_shown() {
    for _ in $(seq 20); do
        import -window "$1" "$work/window.png"
        "$check" "$2" "$work/window.png" >"$work/check.log" 2>&1 && return 0
        sleep 0.25
    done
    cat "$work/check.log" >&2
    return 1
}
# close_with_esc WINDOW: Esc ends the program, successfully.
close_with_esc() {
    keys "$1" Escape
    wait_end || fail "Esc did not end the program"
    wait "$app_pid" || fail "the program ended with an error"
    app_pid=""
}

# An unknown option: the usage on standard error, exit 2, no window.
set +e
"$ramkor" --no-such-option >"$work/out.log" 2>"$work/err.log"
status=$?
set -e
[[ $status == 2 ]] || fail "an unknown option ended with $status, not 2"
[[ ! -s "$work/out.log" ]] || fail "an unknown option wrote to standard output"
grep -q "no-such-option" "$work/err.log" && grep -q "Usage:" "$work/err.log" ||
    fail "an unknown option printed no usage: $(cat "$work/err.log")"

# ramkor FILE: the window, then the picture in the editor as Open shows it.
start in.png ignored.png
main=$(wait_windows 1) || fail "the main window did not appear"
[[ "$(xdotool getwindowname "$main")" == "Ramkor" ]] || fail "main window title: $(xdotool getwindowname "$main")"
until_shown "$main" upright || fail "the editor does not show the picture named on the command line"
[[ $(xdotool search --onlyvisible --pid "$app_pid" | grep -c .) == 1 ]] || fail "a second window opened"
close_with_esc "$main"

# ramkor MISSING: the plain box over the window; after OK the window stays, empty.
start missing.png
box=$(wait_windows 2) || fail "no plain box for a missing file"
main=$(xdotool search --onlyvisible --pid "$app_pid" | head -n 1)
[[ "$box" != "$main" ]] || fail "the plain box is the main window"
keys "$box" Return
for _ in $(seq 50); do
    [[ $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -c .) == 1 ]] && break
    sleep 0.1
done
[[ $(xdotool search --onlyvisible --pid "$app_pid" | grep -c .) == 1 ]] || fail "OK did not close the plain box"
kill -0 "$app_pid" || fail "the program ended after OK"
until_shown "$main" blank || fail "the window is not empty after the failed open"
close_with_esc "$main"

echo "ramkor FILE, ramkor MISSING, ramkor --no-such-option: all as expected"
rm -rf "$work"

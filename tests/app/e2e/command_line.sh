#!/usr/bin/env bash
# The program started as a file manager starts it, on a virtual X display: ramkor FILE shows
# the picture; ramkor MISSING shows the error box and, after OK, the empty window; an unknown
# option ends with 2 before any window.
#   command_line.sh RAMKOR E2E_CHECK
# Exit 77 (skipped) only when Xvfb is not installed.
set -euo pipefail

ramkor=$1
check=$2
command -v Xvfb >/dev/null || { echo "Xvfb is not installed: skipped"; exit 77; }
for tool in xdotool import; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
finish() {
    [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap finish EXIT

fail() {
    echo "FAILED: $*" >&2
    import -window root "$work/failure.png" 2>/dev/null && echo "screen at failure: $work/failure.png" >&2
    [[ -s "$work/ramkor.log" ]] && sed 's/^/ramkor: /' "$work/ramkor.log" >&2
    exit 1
}

number_file="$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number_file" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s "$number_file" ]] && break
    sleep 0.1
done
[[ -s "$number_file" ]] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$number_file")"
unset QT_QPA_PLATFORM
# Under the sanitizers, leaks of system libraries are not the program's.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan_suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

"$check" make "$work/in.png"

# start ARGS...: starts the program in the work folder, so that a relative name is tried.
start() {
    (cd "$work" && exec "$ramkor" "$@") >"$work/ramkor.log" 2>&1 &
    app_pid=$!
}
# wait_windows COUNT: until the program shows COUNT windows; prints the newest one.
wait_windows() {
    local ids
    for _ in $(seq 150); do
        ids=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null || true)
        if [[ $(grep -c . <<<"$ids") -ge $1 ]]; then
            tail -n 1 <<<"$ids"
            return 0
        fi
        sleep 0.1
    done
    return 1
}
keys() {
    local window=$1
    shift
    xdotool windowfocus --sync "$window"
    sleep 0.2
    xdotool key --clearmodifiers "$@"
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
    for _ in $(seq 50); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "Esc did not end the program"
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

# ramkor MISSING: the error box over the window; after OK the window stays, empty.
start missing.png
box=$(wait_windows 2) || fail "no error box for a missing file"
main=$(xdotool search --onlyvisible --pid "$app_pid" | head -n 1)
[[ "$box" != "$main" ]] || fail "the error box is the main window"
keys "$box" Return
for _ in $(seq 50); do
    [[ $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -c .) == 1 ]] && break
    sleep 0.1
done
[[ $(xdotool search --onlyvisible --pid "$app_pid" | grep -c .) == 1 ]] || fail "OK did not close the error box"
kill -0 "$app_pid" || fail "the program ended after OK"
until_shown "$main" blank || fail "the window is not empty after the failed open"
close_with_esc "$main"

echo "ramkor FILE, ramkor MISSING, ramkor --no-such-option: all as expected"
rm -rf "$work"

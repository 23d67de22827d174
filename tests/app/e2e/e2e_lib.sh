# SPDX-License-Identifier: GPL-3.0-or-later
# What the whole-program tests share: the virtual X display, the program's windows and keys.
# Sourced by each test, which sets ramkor and check first.

# e2e_begin TOOL...: skipped (77) only without Xvfb; the other tools must be there. Makes the
# work folder and ends the program and the display however the test ends.
e2e_begin() {
    command -v Xvfb >/dev/null || { echo "Xvfb is not installed: skipped"; exit 77; }
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
    done
    work=$(mktemp -d)
    # The program's remembered settings go to the work folder, never to the user's.
    export XDG_CONFIG_HOME="$work/config"
    xvfb_pid=""
    app_pid=""
    trap e2e_finish EXIT
}
e2e_finish() {
    [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
}

# fail WHAT: keeps the screen and the program's output for the reader, then ends the test.
fail() {
    echo "FAILED: $*" >&2
    import -window root "$work/failure.png" 2>/dev/null && echo "screen at failure: $work/failure.png" >&2
    [[ -s "$work/ramkor.log" ]] && sed 's/^/ramkor: /' "$work/ramkor.log" >&2
    exit 1
}

# start_display WIDTHxHEIGHT: Xvfb picks a free display itself and writes its number once it
# accepts clients; DISPLAY names it.
start_display() {
    local number_file="$work/display"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$number_file" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [[ -s "$number_file" ]] && break
        sleep 0.1
    done
    [[ -s "$number_file" ]] || fail "Xvfb did not start"
    export DISPLAY=":$(cat "$number_file")"
}

count_windows() {
    xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -c . || true
}
# wait_windows COUNT: until the program shows COUNT windows or more; prints the newest one.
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
# keys WINDOW KEY...: focus the window and press keys there (there is no window manager to do it).
keys() {
    local window=$1
    shift
    xdotool windowfocus --sync "$window"
    sleep 0.2
    xdotool key --clearmodifiers "$@"
}
# answer_dialog DIALOG PATH: type a path into the open file dialog and confirm it.
answer_dialog() {
    local dialog=$1 path=$2
    xdotool windowfocus --sync "$dialog"
    sleep 0.3
    xdotool key ctrl+a
    xdotool type --delay 10 "$path"
    sleep 0.3
    # The name's completion list may take the first Return.
    for _ in 1 2 3; do
        xdotool key Return
        sleep 0.5
        [[ $(count_windows) -le 1 ]] && return 0
    done
    return 1
}
alive() {
    kill -0 "$app_pid" 2>/dev/null
}
# wait_end: the program ends within a few seconds.
wait_end() {
    for _ in $(seq 50); do
        alive || break
        sleep 0.1
    done
    ! alive
}
# wait_file PATH: the file is written, not empty, within a few seconds.
wait_file() {
    for _ in $(seq 50); do
        [[ -s "$1" ]] && break
        sleep 0.1
    done
    [[ -s "$1" ]]
}
# start ARGUMENT...: starts the program in the background; its output goes to the log.
start() {
    LSAN_OPTIONS="suppressions=$(dirname "${BASH_SOURCE[0]}")/lsan_suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
        "$ramkor" "$@" >>"$work/ramkor.log" 2>&1 &
    app_pid=$!
}
# wait_back COUNT: until the program shows no more than COUNT windows.
wait_back() {
    for _ in $(seq 50); do
        [[ $(count_windows) -le $1 ]] && return 0
        sleep 0.1
    done
    return 1
}

#!/usr/bin/env bash
# Drives the real program under its own Xvfb display with real clicks and keys (xdotool), as a user
# would, and times each step until the program and its database server have both used no CPU for
# 0.5 s: the time counts to the last moment either worked. A server at work means the user still waits.
#   bench/xsession.sh PROGRAM CONFIG SERVER_PID COMMON_PHRASE
#   bench/xsession.sh PROGRAM CONFIG SERVER_PID --diagram DEPTH
# Each line of the output: step, milliseconds, resident KiB of the program after the step. The program's
# standard error goes to PAWDESK_BENCH_PROGRAM_LOG (default: nowhere).
# Steps: startup; pridat ("Přidat", the editor on a new entry, closed by "Zpět"); opravit (the first entry);
# jump ("Opravit" on the second entry, whose links lead to the table's last entries, so that the
# answers list locates them); phrase_refresh_1..3 (the common phrase typed into the search dialog,
# counted from the last key less the dialog's typing pause of 500 ms).
# With --diagram, the steps are startup and the diagram's (see diagram_session).
set -euo pipefail

program=$1 config=$2 server_pid=$3 phrase=$4 diagram_depth=${5:-}
source "$(dirname "$0")/xlib.sh"
start_xvfb

start=$(now_ms)
"$program" --config "$config" >/dev/null 2>"${PAWDESK_BENCH_PROGRAM_LOG:-/dev/null}" &
app_pid=$!
main=$(window '^pawDesk')
ms=$(until_quiet "$start")
step startup "$ms"
# The main window's client area is 1080 x 336 below the menu; its buttons' panel is the lowest 55.
eval "$(xdotool getwindowgeometry --shell "$main")"
menu=$((HEIGHT - 336))
button_y=$((menu + 336 - 55 + 27))

# The program has handled a key: Qt writes the key's time to the window's _NET_WM_USER_TIME as its
# GUI thread handles the event, and "xprop -spy" prints each change. answer_spy WINDOW starts the
# watch; answer_ms sends Shift to the focused window and prints the ms from then until handled.
answer_spy() {
    exec {spy}< <(xprop -id "$1" -spy _NET_WM_USER_TIME 2>/dev/null)
    read -r -t 10 -u "$spy" _ || true
}
answer_ms() {
    local t0
    xdotool key shift
    t0=$(now_ms)
    read -r -t 60 -u "$spy" _ || true
    echo $(($(now_ms) - t0))
}
median_of() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }

# The diagram of the first entry (the main list's current row) from "Strom" > "Diagram"
# (diagram_open, at its default depth), then the depth typed and Enter (diagram_DEPTH_1), and F5 twice
# (diagram_DEPTH_2, _3), each until quiet; diagram_DEPTH is their median. After each drawing, Graphviz's
# own "dot -Tsvg" runs on the DOT the program wrote of the graph it laid out (PAWDESK_DIAGRAM_DOT, set
# by the caller for the program), so both meet the same conditions: diagram_DEPTH_dot_1.._3 and their
# median diagram_DEPTH_dot, in ms. Then F5 draws the same diagram again while the window is sent a key,
# one after another, for as long as the first drawing took and a second more: diagram_DEPTH_answer_max
# and _median are the longest and the middle wait until the program handled one, diagram_DEPTH_answers
# how many were sent; diagram_answer_idle is the middle wait of five keys before, with nothing to do
# (the probe's own cost). PAWDESK_BENCH_ANSWERS_LOG names a file for every wait, in order.
diagram_dot_ms() {
    local t
    [ -s "${PAWDESK_DIAGRAM_DOT:-}" ] || {
        echo "the program wrote no DOT to PAWDESK_DIAGRAM_DOT" >&2
        exit 1
    }
    t=$(now_ms)
    dot -Tsvg "$PAWDESK_DIAGRAM_DOT" -o "$PAWDESK_DIAGRAM_DOT.svg"
    echo $(($(now_ms) - t))
}
diagram_session() {
    local depth=$1 t diagram took answers=() deadline i drawings=() dots=()
    t=$(now_ms)
    xdotool windowfocus --sync "$main" key alt+t
    sleep 0.2
    xdotool key d
    diagram=$(window '^Diagram od položky')
    step diagram_open "$(until_quiet "$t")"
    # The drawing has the focus; Tab goes round to the depth.
    xdotool windowfocus --sync "$diagram" key Tab
    xdotool key ctrl+a
    xdotool type "$depth"
    t=$(now_ms)
    # Shift+Tab takes the focus back to the drawing: a text cursor blinking in the depth would keep
    # the program from ever being quiet for long.
    xdotool key Return shift+Tab
    drawings+=("$(until_quiet "$t")")
    dots+=("$(diagram_dot_ms)")
    for i in 2 3; do
        until_quiet "$(now_ms)" >/dev/null
        t=$(now_ms)
        xdotool key F5
        drawings+=("$(until_quiet "$t")")
        dots+=("$(diagram_dot_ms)")
    done
    for i in 1 2 3; do
        step "diagram_${depth}_$i" "${drawings[$((i - 1))]}"
        step "diagram_${depth}_dot_$i" "${dots[$((i - 1))]}"
    done
    took=$(median_of "${drawings[@]}")
    step "diagram_$depth" "$took"
    step "diagram_${depth}_dot" "$(median_of "${dots[@]}")"
    until_quiet "$(now_ms)" >/dev/null
    answer_spy "$diagram"
    # The same with nothing to do: what the probe itself costs.
    for i in 1 2 3 4 5; do
        answers+=("$(answer_ms)")
        sleep 0.05
    done
    step diagram_answer_idle "$(median_of "${answers[@]}")"
    answers=()
    until_quiet "$(now_ms)" >/dev/null
    t=$(now_ms)
    xdotool key F5
    read -r -t 60 -u "$spy" _ || true # F5's own
    deadline=$((t + took + 1000))
    while [ "$(now_ms)" -lt "$deadline" ]; do
        answers+=("$(answer_ms)")
        sleep 0.05
    done
    [ -z "${PAWDESK_BENCH_ANSWERS_LOG:-}" ] || printf '%s\n' "${answers[@]}" >"$PAWDESK_BENCH_ANSWERS_LOG"
    step "diagram_${depth}_answer_max" "$(printf '%s\n' "${answers[@]}" | sort -n | tail -n 1)"
    step "diagram_${depth}_answer_median" "$(median_of "${answers[@]}")"
    step "diagram_${depth}_answers" "${#answers[@]}"
    until_quiet "$(now_ms)" >/dev/null
    xdotool key Escape
}
if [ "$phrase" = --diagram ]; then
    diagram_session "$diagram_depth"
    exit 0
fi

editor_step() {
    local name=$1 x=$2 t editor
    t=$(now_ms)
    click "$main" "$x" "$button_y"
    editor=$(window '^Otázka / odpověď$')
    step "$name" "$(until_quiet "$t")"
    t=$(now_ms)
    click "$editor" 152 392 # "Zpět"
    until_quiet "$t" >/dev/null
}
editor_step pridat 107
editor_step opravit 207
# The second entry: a click into the grid's first row, then the key Down.
click "$main" 300 $((menu + 36))
xdotool windowfocus --sync "$main" key Down
until_quiet "$(now_ms)" >/dev/null
editor_step jump 207

# The search dialog, from "Vyhledat" in the editor on a new entry.
click "$main" 107 "$button_y"
editor=$(window '^Otázka / odpověď$')
until_quiet "$(now_ms)" >/dev/null
click "$editor" 833 23
search=$(window 'vyhledat v odpovědích')
until_quiet "$(now_ms)" >/dev/null
xdotool windowfocus --sync "$search"
for i in 1 2 3; do
    xdotool type --delay 30 "$phrase"
    t=$(now_ms)
    ms=$(until_quiet "$t")
    step "phrase_refresh_$i" $((ms > 500 ? ms - 500 : 0))
    xdotool key ctrl+a BackSpace
    until_quiet "$(now_ms)" >/dev/null
done

#!/usr/bin/env bash
# Drives the real program under its own Xvfb display with real clicks and keys (xdotool), as a user
# would, and times each step until the program and its database server have both used no CPU for
# 0.5 s: the time counts to the last moment either worked. A server at work means the user still waits.
#   bench/xsession.sh PROGRAM CONFIG SERVER_PID COMMON_PHRASE
#   bench/xsession.sh PROGRAM CONFIG SERVER_PID --diagram DEPTH
# Each line of the output: step, milliseconds, resident KiB of the program after the step. The program's
# standard error goes to PAWDESK_BENCH_PROGRAM_LOG (default: nowhere).
# The session runs PAWDESK_BENCH_X_ROUNDS times (default 3), each from a fresh start of the program: one
# sample seldom tells. Each round's figures are printed as STEP_ROUND; then each step's median, of the
# time and of the resident memory, as STEP.
# Steps: startup; pridat ("Přidat", the editor on a new entry, closed by "Zpět"); opravit (the first entry);
# jump ("Opravit" on the second entry, whose links lead to the table's last entries, so that the
# answers list locates them); vyhledat (the search dialog from the editor's "Vyhledat", on a new entry);
# phrase_refresh (the common phrase typed into the search dialog once it has the focus, and Tab: from the
# last key, less the dialog's typing pause of 500 ms, until quiet). With PAWDESK_BENCH_SCREENSHOTS naming a
# folder, the search dialog is saved there after each refresh (phrase_refresh_ROUND.xwd), to see that
# the list shows the phrase's entries; phrase_clear (the phrase's last entry highlighted, the phrase cleared:
# from the key, less the typing pause, until quiet). PAWDESK_BENCH_X_SCAN may name a program that scans for the phrase as
# another client would: it runs in each round right after the refresh, under the same load, as the step
# scan, timed as the refresh is (until quiet, from its start). Beside both, the CPU the server used in
# each (phrase_refresh_server_cpu, scan_server_cpu) and the program in the refresh
# (phrase_refresh_program_cpu), in ms.
# With --diagram, the steps are startup and the diagram's (see diagram_session).
set -euo pipefail

program=$1 config=$2 server_pid=$3 phrase=$4 diagram_depth=${5:-}
source "$(dirname "$0")/xlib.sh"
start_xvfb

# Starts the program; once its main window is up and all is quiet, started_ms holds the time it took.
start_program() {
    local start
    start=$(now_ms)
    "$program" --config "$config" >/dev/null 2>>"${PAWDESK_BENCH_PROGRAM_LOG:-/dev/null}" &
    app_pid=$!
    main=$(window '^pawDesk')
    started_ms=$(until_quiet "$start")
    # The main window's client area is 1080 x 336 below the menu; its buttons' panel is the lowest 55.
    eval "$(xdotool getwindowgeometry --shell "$main")"
    menu=$((HEIGHT - 336))
    button_y=$((menu + 336 - 55 + 27))
}
stop_program() {
    kill "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_pid=
    # The next start must not find this one's main window.
    until_gone '^pawDesk'
}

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
    start_program
    step startup "$started_ms"
    diagram_session "$diagram_depth"
    exit 0
fi

# A click that misses its button would leave the window open, and every later step would time nothing.
# Waits up to 10 s until no window titled $1 is shown.
until_gone() {
    local i
    for i in $(seq 1 200); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.05
    done
    echo "the window '$1' did not close" >&2
    exit 1
}
# Gives a window the keyboard focus and makes sure it has it: keys typed before would go elsewhere.
focus() {
    xdotool windowfocus --sync "$1"
    [ "$(xdotool getwindowfocus)" = "$1" ] || {
        echo "the window $1 did not take the focus" >&2
        exit 1
    }
}

declare -A sample_ms sample_rss
steps=()
# One round's figure of a step: printed as STEP_ROUND, kept for the median.
sample() {
    local name=$1 round=$2 ms=$3 kib
    kib=$(rss)
    printf '%s_%s %s %s\n' "$name" "$round" "$ms" "$kib"
    [ -n "${sample_ms[$name]:-}" ] || steps+=("$name")
    sample_ms[$name]+=" $ms"
    sample_rss[$name]+=" $kib"
}

editor_title='^Otázka / odpověď$'
# "Přidat" (x 107) or "Opravit" (x 207) until quiet; then "Zpět".
editor_step() {
    local name=$1 x=$2 round=$3 t editor
    until_gone "$editor_title"
    t=$(now_ms)
    click "$main" "$x" "$button_y"
    editor=$(window "$editor_title")
    sample "$name" "$round" "$(until_quiet "$t")"
    t=$(now_ms)
    click "$editor" 152 379 # "Zpět"
    until_quiet "$t" >/dev/null
    until_gone "$editor_title"
}

typing_pause=500 type_delay=30
session_round() {
    local round=$1 t editor search ms scan server_cpu app_cpu
    start_program
    sample startup "$round" "$started_ms"
    editor_step pridat 107 "$round"
    editor_step opravit 207 "$round"
    # The second entry: a click into the grid, Ctrl+Home to the first row, then Down.
    click "$main" 300 $((menu + 36))
    xdotool windowfocus --sync "$main" key ctrl+Home Down
    until_quiet "$(now_ms)" >/dev/null
    editor_step jump 207 "$round"

    # The search dialog, from "Vyhledat" in the editor on a new entry. Its list is read before it shows.
    click "$main" 107 "$button_y"
    editor=$(window "$editor_title")
    until_quiet "$(now_ms)" >/dev/null
    t=$(now_ms)
    click "$editor" 833 23
    search=$(window 'vyhledat v odpovědích')
    sample vyhledat "$round" "$(until_quiet "$t")"
    focus "$search"
    xdotool type --delay "$type_delay" "$phrase"
    # The list is read again once the typing pause after the last key's release has run out; xdotool
    # returns half its delay after that release.
    t=$(now_ms)
    # Tab takes the focus on to "převzít" within the pause (the dialog leaves Tab out of its typing): a text
    # cursor blinking in the phrase would keep the idle program ticking, and a tick in the half second
    # after the refresh or the scan would stretch either wait by up to that much.
    xdotool key Tab
    server_cpu=$(cpu_ms "$server_pid") app_cpu=$(cpu_ms "$app_pid")
    ms=$(until_quiet "$t" "" $((typing_pause - type_delay)))
    [ "$ms" -gt 0 ] ||
        echo "round $round: no CPU tick after the typing pause: the refresh took under 10 ms, or did not run" >&2
    sample phrase_refresh "$round" "$ms"
    # What the waits were made of: the server's CPU and the program's, so that a step that waited
    # longer than the other shows whether more work was done or the quiet came late.
    sample phrase_refresh_server_cpu "$round" $(($(cpu_ms "$server_pid") - server_cpu))
    sample phrase_refresh_program_cpu "$round" $(($(cpu_ms "$app_pid") - app_cpu))
    if [ -n "${PAWDESK_BENCH_X_SCAN:-}" ]; then
        # Timed as the refresh is: until the server (and the idle program) are quiet.
        t=$(now_ms)
        server_cpu=$(cpu_ms "$server_pid")
        "$PAWDESK_BENCH_X_SCAN" >/dev/null &
        scan=$!
        ms=$(until_quiet "$t")
        wait "$scan"
        sample scan "$round" "$ms"
        sample scan_server_cpu "$round" $(($(cpu_ms "$server_pid") - server_cpu))
    fi
    [ -z "${PAWDESK_BENCH_SCREENSHOTS:-}" ] ||
        xwd -silent -id "$search" -out "$PAWDESK_BENCH_SCREENSHOTS/phrase_refresh_$round.xwd"
    # The phrase's last entry (a click into the list, Ctrl+End), far down the whole list; then the phrase
    # cleared (a click into the phrase, Ctrl+A, BackSpace): the whole list is read again around that entry.
    click "$search" 200 120
    xdotool key ctrl+End
    until_quiet "$(now_ms)" >/dev/null
    click "$search" 300 34
    xdotool key ctrl+a BackSpace
    t=$(now_ms)
    sample phrase_clear "$round" "$(until_quiet "$t" "" "$typing_pause")"
    stop_program
}

for round in $(seq 1 "${PAWDESK_BENCH_X_ROUNDS:-3}"); do
    session_round "$round"
done
for name in "${steps[@]}"; do
    # shellcheck disable=SC2086
    printf '%s %s %s\n' "$name" "$(median_of ${sample_ms[$name]})" "$(median_of ${sample_rss[$name]})"
done

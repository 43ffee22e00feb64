#!/usr/bin/env bash
# Drives the real program under its own Xvfb display with real clicks and keys (xdotool), as a user
# would, and times each step until the program and its database server have both used no CPU for
# 0.5 s: the time counts to the last moment either worked. A server at work means the user still waits.
#   bench/xsession.sh PROGRAM CONFIG SERVER_PID COMMON_PHRASE
# Each line of the output: step, milliseconds, resident KiB of the program after the step. The program's
# standard error goes to PAWDESK_BENCH_PROGRAM_LOG (default: nowhere).
# Steps: startup; pridat ("Přidat", the editor on a new entry, closed by "Zpět"); opravit (the first entry);
# jump ("Opravit" on the second entry, whose links lead to the table's last entries, so that the
# answers list locates them); phrase_refresh_1..3 (the common phrase typed into the search dialog,
# counted from the last key less the dialog's typing pause of 500 ms).
set -euo pipefail

program=$1 config=$2 server_pid=$3 phrase=$4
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

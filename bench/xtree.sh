#!/usr/bin/env bash
# Writes in the tree window of the real program under its own Xvfb display, with real keys (xdotool),
# as a user would, and times each step as bench/xsession.sh does: until the program and its database
# server have both used no CPU for 0.5 s.
#   bench/xtree.sh PROGRAM CONFIG SERVER_PID
# The main list's first entry must be the top of a tree whose "Nevím" link is empty; the steps write
# below it. Each line of the output: step, milliseconds, resident KiB of the program after the step.
# Steps: strom (the tree window from the menu "Strom" on the first entry); nova_polozka_1..3 ("Nová
# položka" on an empty link, from "Uložit" in its dialog: the entry inserted and linked, shown in
# place; the first on that empty link, each next on the new entry's "Ano"); upravit_1..3 (the new
# entry's text edited in the "Upravit" panel, from its "Uložit"); expand_all ("*" on the tree's top);
# expand_all_progress (ms from "*" until its progress window showed, -1 when it did not show).
set -euo pipefail

program=$1 config=$2 server_pid=$3
source "$(dirname "$0")/xlib.sh"
start_xvfb
marks=$(mktemp -d /tmp/pawdesk-xtree.XXXXXX)
trap 'cleanup; rm -rf "$marks"' EXIT

keys() { xdotool key --delay 40 "$@"; }

start=$(now_ms)
"$program" --config "$config" >/dev/null 2>"${PAWDESK_BENCH_PROGRAM_LOG:-/dev/null}" &
app_pid=$!
main=$(window '^pawDesk')
until_quiet "$start" >/dev/null

# "Strom od aktuální položky" by the menu's Alt letters.
xdotool windowfocus --sync "$main"
t=$(now_ms)
keys alt+t a
strom=$(window '^Strom$')
step strom "$(until_quiet "$t")"
xdotool windowfocus --sync "$strom"

# The top entry opened, its "Nevím" link selected.
keys Right Down Down Down
until_quiet "$(now_ms)" >/dev/null
for i in 1 2 3; do
    keys Insert
    dialog=$(window '^Nová položka$')
    until_quiet "$(now_ms)" >/dev/null
    xdotool windowfocus --sync "$dialog" type --delay 30 "Nová odpověď $i: pes pije víc"
    # Past the animal and the doctor flag to "Uložit".
    keys Tab Tab Tab
    until_quiet "$(now_ms)" >/dev/null
    t=$(now_ms)
    keys space
    step "nova_polozka_$i" "$(until_quiet "$t")"
    xdotool windowfocus --sync "$strom"
    # The new entry is selected and open: its "Ano" link is the next empty one.
    [ "$i" -lt 3 ] && keys Down
    until_quiet "$(now_ms)" >/dev/null
done

# The last new entry's text, edited in the panel three times.
for i in 1 2 3; do
    keys F2
    until_quiet "$(now_ms)" >/dev/null
    keys ctrl+End
    xdotool type --delay 30 " (upraveno $i)"
    # Past the animal, the doctor flag and the three links to "Uložit".
    keys Tab Tab Tab Tab Tab Tab
    until_quiet "$(now_ms)" >/dev/null
    t=$(now_ms)
    keys space
    step "upravit_$i" "$(until_quiet "$t")"
done

# "*" on the top entry; a second window named as the tree's is its progress.
progress_seen() {
    [ -s "$marks/progress" ] && return 0
    if [ "$(xdotool search --onlyvisible --name '^Strom$' 2>/dev/null | wc -l)" -ge 2 ]; then
        now_ms >"$marks/progress"
    fi
}
keys Home
until_quiet "$(now_ms)" >/dev/null
t=$(now_ms)
keys asterisk
step expand_all "$(until_quiet "$t" progress_seen)"
if [ -s "$marks/progress" ]; then
    step expand_all_progress $(($(cat "$marks/progress") - t))
else
    step expand_all_progress -1
fi

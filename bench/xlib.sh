# What the sessions under Xvfb share; sourced by bench/xsession.sh and bench/xtree.sh. The caller sets
# program's and server's process ids in app_pid and server_pid; quiet_ms is how long both must have
# used no CPU for a step to count as ended (PAWDESK_BENCH_QUIET_MS, default 500).
quiet_ms=${PAWDESK_BENCH_QUIET_MS:-500}

xvfb_pid= app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

# Starts a display of its own and points DISPLAY at it. Xvfb picks a free display number itself and
# writes it to the descriptor.
start_xvfb() {
    local displayfd display
    exec {displayfd}<> <(:)
    Xvfb -displayfd "$displayfd" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    read -r -t 20 display <&"$displayfd"
    export DISPLAY=":$display"
    unset QT_QPA_PLATFORM
}

# The clock and the CPU ticks are read, and the wait's pauses made, without starting a process: on a
# loaded machine each process started in the wait's loop would cost it tens of ms, and the step would
# end that much late; and fifty processes a second take CPU from what is being timed.
exec {pause_fd}<> <(:)
pause_20ms() { read -r -t 0.02 -u "$pause_fd" _ || true; }
now_ms() { echo $((${EPOCHREALTIME//[!0-9]/} / 1000)); }
# CPU ticks used so far by one process (its threads' user and system time), into proc_ticks_now; 0 once it
# has ended.
proc_ticks() {
    local line
    proc_ticks_now=0
    [ -r "/proc/$1/stat" ] && read -r line <"/proc/$1/stat" || return 0
    # The fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
    set -- ${line##*) }
    proc_ticks_now=$((${12} + ${13}))
}
# CPU ticks used so far by the program and by the server, into ticks_now.
read_ticks() {
    local p
    ticks_now=0
    for p in "$app_pid" "$server_pid"; do
        proc_ticks "$p"
        ticks_now=$((ticks_now + proc_ticks_now))
    done
}
# CPU used so far by one process, in ms.
clk_tck=$(getconf CLK_TCK)
cpu_ms() {
    proc_ticks "$1"
    echo $((proc_ticks_now * 1000 / clk_tck))
}
rss() { awk '/^VmRSS:/ {print $2}' "/proc/$app_pid/status"; }
# Waits until both have been quiet for quiet_ms; prints the ms from $1 to the last moment either worked.
# With a second argument, runs that command every tenth of a second while waiting. A third names a pause
# in ms that comes before the step's work (a typing timer): no quiet counts before it ends, and the
# figure leaves it out, so that the clock cannot stop in the pause, before the work has begun.
until_quiet() {
    local start=$1 watch=${2:-} pause=${3:-0} last_t last_change now polls=0
    read_ticks
    last_t=$ticks_now
    last_change=$((${EPOCHREALTIME//[!0-9]/} / 1000))
    [ "$last_change" -ge $((start + pause)) ] || last_change=$((start + pause))
    while :; do
        pause_20ms
        kill -0 "$app_pid" 2>/dev/null || { echo "the program ended" >&2; exit 1; }
        if [ -n "$watch" ] && [ $((polls++ % 5)) -eq 0 ]; then "$watch"; fi
        read_ticks
        now=$((${EPOCHREALTIME//[!0-9]/} / 1000))
        if [ "$ticks_now" != "$last_t" ]; then
            last_t=$ticks_now
            last_change=$now
        elif [ $((now - last_change)) -ge "$quiet_ms" ]; then
            break
        fi
    done
    # A step never counts less than the time to its first reaction.
    start=$((start + pause))
    echo $((last_change > start ? last_change - start : 0))
}
step() {
    printf '%s %s %s\n' "$1" "$2" "$(rss)"
}
window() { xdotool search --sync --onlyvisible --name "$1" | head -n 1; }
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

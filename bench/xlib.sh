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

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# CPU ticks used so far by the program and by the server.
ticks() {
    local t=0 p f
    for p in "$app_pid" "$server_pid"; do
        [ -r "/proc/$p/stat" ] || continue
        f=$(sed 's/^.*) //' "/proc/$p/stat")
        set -- $f
        t=$((t + ${12} + ${13}))
    done
    echo "$t"
}
rss() { awk '/^VmRSS:/ {print $2}' "/proc/$app_pid/status"; }
# Waits until both have been quiet for quiet_ms; prints the ms from $1 to the last moment either worked.
# With a second argument, runs that command every tenth of a second while waiting.
until_quiet() {
    local start=$1 watch=${2:-} last_t last_change t now polls=0
    last_t=$(ticks)
    last_change=$(now_ms)
    while :; do
        sleep 0.02
        kill -0 "$app_pid" 2>/dev/null || { echo "the program ended" >&2; exit 1; }
        if [ -n "$watch" ] && [ $((polls++ % 5)) -eq 0 ]; then "$watch"; fi
        t=$(ticks)
        now=$(now_ms)
        if [ "$t" != "$last_t" ]; then
            last_t=$t
            last_change=$now
        elif [ $((now - last_change)) -ge "$quiet_ms" ]; then
            break
        fi
    done
    # A step never counts less than the time to its first reaction.
    echo $((last_change > start ? last_change - start : 0))
}
step() {
    printf '%s %s %s\n' "$1" "$2" "$(rss)"
}
window() { xdotool search --sync --onlyvisible --name "$1" | head -n 1; }
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

#!/bin/sh
# Runs walk.py on a private X server and session bus with the accessibility bus running, as a
# screen reader would find the desktop. Usage: run.sh PROGRAM CONFIG
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${PAWDESK_A11Y_INNER:-}" ]; then
    export PAWDESK_A11Y_INNER=1
    # A fixed locale: the controls' texts are Czech whatever the machine's.
    exec env LC_ALL=C.UTF-8 xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- "$0" "$@"
fi
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
trap 'kill $launcher 2>/dev/null || true' EXIT
# The registry finds the accessibility bus through the launcher, which must answer first.
tries=0
until dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ $tries -lt 200 ] || { echo "the accessibility bus did not start" >&2; exit 1; }
    sleep 0.05
done
/usr/libexec/at-spi2-registryd >/dev/null 2>&1 &
registry=$!
trap 'kill $registry $launcher 2>/dev/null || true' EXIT
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb
# The windows keep their sizes in a configuration folder of the walk's own, never the user's.
XDG_CONFIG_HOME=$(mktemp -d)
export XDG_CONFIG_HOME
trap 'kill $registry $launcher 2>/dev/null || true; rm -rf "$XDG_CONFIG_HOME"' EXIT
/usr/bin/python3 "$here/walk.py" "$@"

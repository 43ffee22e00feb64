#!/bin/sh
# Runs a test on a private session bus with a Secret Service of its own (gnome-keyring, its login
# keyring created and unlocked), in a home folder of its own, so that no user's keyring is touched.
set -eu
home=$(mktemp -d /tmp/pawdesk-keyring.XXXXXX)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- sh -c 'printf %s keyring-unlock | gnome-keyring-daemon --unlock --components=secrets >/dev/null &&
    exec "$@"' sh "$@"

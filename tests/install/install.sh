#!/usr/bin/env bash
# Usage: install.sh BUILD_DIR VERSION
# scripts/install puts the program and its desktop files into a temporary prefix: the installed
# program starts without a display, its --help names the settings file and the program folder, the
# installed tree passes AppStream's checks (desktop entry and icon included), and scripts/uninstall
# takes every installed file away again.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
version=$2

work=$(mktemp -d /tmp/pawdesk-install.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A blank in the path, as a home folder may have one.
prefix="$work/the prefix"
PAWDESK_INSTALL_BUILD="$build" "$root/scripts/install" "$prefix" | tee "$work/install.log"
grep -qF "scripts/uninstall" "$work/install.log" || fail "scripts/install does not say how to remove the program"

for file in bin/pawdesk share/applications/pawdesk.desktop share/metainfo/org.example.pawdesk.metainfo.xml \
    share/man/man1/pawdesk.1; do
    [ -f "$prefix/$file" ] || fail "$file is not installed"
    grep -qF "$prefix/$file" "$work/install.log" || fail "scripts/install does not list $file"
done
for size in 48 64 128 256; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/pawdesk.png"
    [ -f "$icon" ] || fail "the ${size} px icon is not installed"
    # A PNG's width and height are the big-endian words at bytes 16 and 20.
    read -r width height < <(od -An -tu1 -j16 -N8 "$icon" |
        awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
    [ "$width $height" = "$size $size" ] || fail "the ${size} px icon is ${width}x${height}"
done

# Without a display: the options are answered before the windowing system is needed.
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$work/config" "$prefix/bin/pawdesk" "$@"; }
[ "$(run --version)" = "pawDesk $version" ] || fail "--version prints '$(run --version)'"
help=$(run --help)
echo "$help"
grep -qxF "Settings file: $work/config/pawdesk/pawdesk.ini" <<<"$help" || fail "--help does not name the settings file"
grep -qxF "Program folder: $(realpath "$prefix/bin")/" <<<"$help" || fail "--help does not name the program folder"
options=$(grep -oE '^  --[a-z]+' <<<"$help" | sed 's/^ *--//')
[ "$(wc -w <<<"$options")" -ge 4 ] || fail "--help lists too few options"
for option in $options; do
    grep -qF -- "\\-\\-$option" "$prefix/share/man/man1/pawdesk.1" || fail "the manual page does not describe --$option"
done

# validate-tree checks the metadata and its desktop entry; compose, as a software centre's catalogue is
# made, also finds and loads the icon (it wants one of at least 64 px).
appstreamcli validate-tree --no-net --strict "$prefix" || fail "the installed tree does not pass appstreamcli validate-tree"
appstreamcli compose --no-net --no-color --prefix=/ --origin=pawdesk --result-root="$work/catalog" \
    --print-report=full "$prefix" | tee "$work/compose.log" || fail "appstreamcli compose fails on the installed tree"
! grep -qE '^ +[EWI]: ' "$work/compose.log" || fail "appstreamcli compose reports issues"
[ -f "$work/catalog/share/swcatalog/icons/pawdesk/128x128/org.example.pawdesk.png" ] ||
    fail "appstreamcli compose took no 128 px icon"

"$root/scripts/uninstall" "$prefix"
# The menu's and the icon theme's caches stay: they are the desktop's, rebuilt for what is left.
left=$(find "$prefix" -type f ! -name mimeinfo.cache ! -name icon-theme.cache)
[ -z "$left" ] || fail "scripts/uninstall leaves $left"
echo "PASS"

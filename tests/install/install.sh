#!/usr/bin/env bash
# Usage: install.sh BUILD_DIR VERSION
# scripts/install puts the program and its desktop files into a temporary prefix: the installed
# program starts without a display, its --help names the settings file and the program folder, the
# installed tree passes AppStream's checks (desktop entry and icon included), the menu entry names
# the installed program, and scripts/uninstall leaves the prefix as it found it.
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

# Every file and folder under a prefix, with the files' contents.
snapshot() {
    (cd "$1" && find . -printf '%y %p\n' | sort && find . -type f -exec md5sum {} + | sort -k2)
}

# A blank in the path, as a home folder may have one. The prefix already holds another program's
# files, its menu's cache and an empty folder, which the install and uninstall leave as they were.
prefix="$work/the prefix"
mkdir -p "$prefix/bin" "$prefix/share/applications" "$prefix/share/man"
printf '#!/bin/sh\n' >"$prefix/bin/other"
printf '[Desktop Entry]\nType=Application\nName=Other\nExec=other %%F\nMimeType=text/x-other;\n' \
    >"$prefix/share/applications/other.desktop"
update-desktop-database "$prefix/share/applications"
snapshot "$prefix" >"$work/before"

PAWDESK_INSTALL_BUILD="$build" "$root/scripts/install" "$prefix" | tee "$work/install.log"
grep -qF "scripts/uninstall" "$work/install.log" || fail "scripts/install does not say how to remove the program"

for file in bin/pawdesk share/applications/pawdesk.desktop share/metainfo/org.example.pawdesk.metainfo.xml \
    share/man/man1/pawdesk.1 share/icons/hicolor/scalable/apps/pawdesk.svg; do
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

# The prefix's bin is not on PATH: the menu entry names the program by its full path, quoted for the blank.
entry="$prefix/share/applications/pawdesk.desktop"
grep -qxF "Exec=\"$prefix/bin/pawdesk\"" "$entry" || fail "the menu entry has $(grep '^Exec=' "$entry")"
[ -z "$(desktop-file-validate "$entry")" ] || fail "the installed menu entry does not pass desktop-file-validate"
# A standard prefix's bin is on PATH, and the entry starts the program by name.
DESTDIR="$work/staged" cmake --install "$build" --prefix /usr/local >/dev/null
grep -qxF "Exec=pawdesk" "$work/staged/usr/local/share/applications/pawdesk.desktop" ||
    fail "the menu entry for /usr/local has $(grep '^Exec=' "$work/staged/usr/local/share/applications/pawdesk.desktop")"

# Without a display: the options are answered before the windowing system is needed.
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$work/config" "$prefix/bin/pawdesk" "$@"; }
[ "$(run --version)" = "pawDesk $version"$'\n''Build: per-user; "Kontrola nové verze" updates the program' ] ||
    fail "--version prints '$(run --version)'"
help=$(run --help)
echo "$help"
grep -qxF "Settings file: $work/config/pawdesk/pawdesk.ini" <<<"$help" || fail "--help does not name the settings file"
grep -qxF "Program folder: $(realpath "$prefix/bin")/" <<<"$help" || fail "--help does not name the program folder"
options=$(grep -oE '^  --[a-z]+' <<<"$help" | sed 's/^ *--//')
[ "$(wc -w <<<"$options")" -ge 4 ] || fail "--help lists too few options"
for option in $options; do
    grep -qF -- "\\-\\-$option" "$prefix/share/man/man1/pawdesk.1" || fail "the manual page does not describe --$option"
done
# This build's manual page tells where its update check keeps its files, and leaves out the packaged build's text.
grep -qF "needs pawDesk installed in a folder that its user can write" "$prefix/share/man/man1/pawdesk.1" &&
    ! grep -qE "packaged|\{|\}" "$prefix/share/man/man1/pawdesk.1" ||
    fail "the manual page of the per-user build does not describe its update check alone"

# validate-tree checks the metadata and its desktop entry; compose, as a software centre's catalogue is
# made, also finds and loads the icon (it wants one of at least 64 px).
appstreamcli validate-tree --no-net --strict "$prefix" || fail "the installed tree does not pass appstreamcli validate-tree"
appstreamcli compose --no-net --no-color --prefix=/ --origin=pawdesk --result-root="$work/catalog" \
    --print-report=full "$prefix" | tee "$work/compose.log" || fail "appstreamcli compose fails on the installed tree"
! grep -qE '^ +[EWI]: ' "$work/compose.log" || fail "appstreamcli compose reports issues"
[ -f "$work/catalog/share/swcatalog/icons/pawdesk/128x128/org.example.pawdesk.png" ] ||
    fail "appstreamcli compose took no 128 px icon"

"$root/scripts/uninstall" "$prefix"
snapshot "$prefix" >"$work/after"
diff -u "$work/before" "$work/after" || fail "scripts/uninstall does not leave the prefix as it was"

# A prefix that did not exist goes with the uninstall, caches and folders included; so does one
# installed twice over.
fresh="$work/fresh/prefix"
PAWDESK_INSTALL_BUILD="$build" "$root/scripts/install" "$fresh" >/dev/null
[ -f "$fresh/share/icons/hicolor/icon-theme.cache" ] || fail "scripts/install makes no icon cache"
PAWDESK_INSTALL_BUILD="$build" "$root/scripts/install" "$fresh" >/dev/null
"$root/scripts/uninstall" "$fresh"
[ ! -e "$fresh" ] || fail "scripts/uninstall leaves $(find "$fresh")"
[ -z "$(ls -A "$work/fresh")" ] || fail "scripts/uninstall leaves $(ls -A "$work/fresh")"
echo "PASS"

#!/usr/bin/env bash
# Usage: package.sh VERSION
# Builds the Debian package twice from scratch with scripts/package, the first folder also as of a day
# earlier, and compares the two byte for byte (PAWDESK_TEST_PACKAGE=FILE.deb tests that one instead),
# checks it with lintian, installs it with dpkg, runs the installed program, finds its desktop files in
# place, and purges it: the system's files are then as they were. Exit 77 (skipped) without root or dpkg,
# or where a pawdesk package is installed already, which the test must not replace.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
version=$1

skip() {
    echo "SKIP: $*"
    exit 77
}
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
command -v dpkg >/dev/null && command -v dpkg-deb >/dev/null || skip "dpkg is missing"
if dpkg-query -W -f='${Status}' pawdesk 2>/dev/null | grep -qv 'not-installed'; then
    skip "a pawdesk package is installed on this machine already"
fi

work=$(mktemp -d /tmp/pawdesk-package.XXXXXX)
# Two builds from scratch, in folders of their own whose paths differ, so that a build path that gets into
# the package shows. They lie beside the sources, where ccache finds what the other build compiled.
builds=("$root/build-package-test" "$root/build-package-test-again")
installed=0
cleanup() {
    [ "$installed" = 0 ] || dpkg -P pawdesk >/dev/null 2>&1 || true
    rm -rf "$work" "${builds[@]}"
}
trap cleanup EXIT

if [ -n "${PAWDESK_TEST_PACKAGE:-}" ]; then
    deb=$PAWDESK_TEST_PACKAGE
else
    rm -rf "${builds[@]}"
    epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}
    export SOURCE_DATE_EPOCH=$epoch
    # The first is built a day earlier, as a build folder kept from an earlier commit was, and packed again
    # now: what it made then must not date the package.
    mkdir "$work/earlier"
    SOURCE_DATE_EPOCH=$((epoch - 86400)) PAWDESK_PACKAGE_BUILD=${builds[0]} "$root/scripts/package" "$work/earlier" \
        >"$work/earlier.log" 2>&1 || fail "the first build of the package fails: $(cat "$work/earlier.log")"
    PAWDESK_PACKAGE_BUILD=${builds[0]} "$root/scripts/package" "$work" | tee "$work/package.log"
    deb=$(find "$work" -maxdepth 1 -name "pawdesk_${version}-*.deb")
    [ -f "$deb" ] || fail "scripts/package made no pawdesk_${version}-*.deb: $(ls "$work")"
    grep -qxF "To install it: sudo apt install $deb" "$work/package.log" ||
        fail "scripts/package does not say how to install the package"

    # The second gives the same package byte for byte: one commit, one package.
    mkdir "$work/again"
    PAWDESK_PACKAGE_BUILD=${builds[1]} "$root/scripts/package" "$work/again" >"$work/again.log" 2>&1 ||
        fail "the second build of the package fails: $(cat "$work/again.log")"
    again="$work/again/$(basename "$deb")"
    cmp "$deb" "$again" || {
        command -v diffoscope >/dev/null && diffoscope "$deb" "$again" | head -50
        fail "two builds of one commit give different packages"
    }
    rm -rf "${builds[@]}"
fi

# lintian reports nothing, down to its informational and pedantic tags; each of the package's
# overrides says why in the line above it.
set +e
lintian -I --pedantic --fail-on error,warning,info,pedantic "$deb" >"$work/lintian.log" 2>&1
status=$?
set -e
grep -v 'running with root privileges' "$work/lintian.log" >"$work/lintian.tags" || true
cat "$work/lintian.tags"
[ "$status" -eq 0 ] && [ ! -s "$work/lintian.tags" ] || fail "lintian -I --pedantic reports tags"

dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/lintian/overrides/pawdesk >"$work/overrides" 2>/dev/null || true
awk '/^pawdesk:/ && prev !~ /^#/ { print "FAIL: the override \"" $0 "\" gives no reason"; bad = 1 } { prev = $0 }
    END { exit bad }' "$work/overrides" >&2

# The run-time dependencies are those dpkg-shlibdeps found for the libraries the program links.
depends=$(dpkg-deb --field "$deb" Depends)
for library in libqt6widgets6 libmariadb3 libcurl4 libsodium23; do
    grep -qE "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
done

# What the folders that the package puts files into hold, before and after. The desktop's caches, which
# dpkg's triggers rewrite (or first make) for every package that brings icons or menu entries, are the
# system's, not the package's.
mapfile -t folders < <(dpkg-deb --fsys-tarfile "$deb" | tar -tf - | sed -n 's|^\./\(.*\)/$|/\1|p' | sort -u)
snapshot() {
    # A folder that the package alone makes is missing before and after.
    { find "${folders[@]}" -maxdepth 1 -printf '%y %p\n' 2>/dev/null || true; } |
        grep -vE '/(mimeinfo\.cache|icon-theme\.cache)$' | sort -u
}
snapshot >"$work/before"

dpkg -i "$deb" >"$work/dpkg-install.log" 2>&1 || {
    cat "$work/dpkg-install.log" >&2
    installed=1
    fail "dpkg -i fails"
}
installed=1
dpkg-query -W -f='${Status} ${Version}\n' pawdesk | grep -q "^install ok installed ${version}-" ||
    fail "dpkg says $(dpkg-query -W -f='${Status} ${Version}' pawdesk)"

# The installed program answers without a display and from any folder; the version names the package's kind.
run() { (cd / && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" \
    /usr/bin/pawdesk "$@"); }
run --version >"$work/version" || fail "pawdesk --version fails"
[ "$(sed -n 1p "$work/version")" = "pawDesk $version" ] || fail "--version prints '$(cat "$work/version")'"
grep -q '^Build: packaged' "$work/version" || fail "--version does not say the build is packaged: $(cat "$work/version")"
run --help >"$work/help" || fail "pawdesk --help fails"
grep -qxF "Program folder: /usr/bin/" "$work/help" || fail "--help does not name /usr/bin"
grep -qF "the system's packages own it and update the program" "$work/help" ||
    fail "--help does not say the system's packages update it"
! grep -qiE "writable|signature" "$work/help" || fail "--help of the packaged build speaks of the self-update"
! readelf -d /usr/bin/pawdesk | grep -qE 'RPATH|RUNPATH' || fail "the program carries a run path"

for file in share/applications/pawdesk.desktop share/metainfo/org.example.pawdesk.metainfo.xml \
    share/man/man1/pawdesk.1.gz share/icons/hicolor/scalable/apps/pawdesk.svg \
    share/doc/pawdesk/copyright share/doc/pawdesk/changelog.Debian.gz; do
    [ -f "/usr/$file" ] || fail "/usr/$file is not installed"
done
for size in 48 64 128 256; do
    [ -f "/usr/share/icons/hicolor/${size}x${size}/apps/pawdesk.png" ] || fail "the ${size} px icon is not installed"
done
grep -qxF "Exec=pawdesk" /usr/share/applications/pawdesk.desktop ||
    fail "the menu entry has $(grep '^Exec=' /usr/share/applications/pawdesk.desktop)"
[ -z "$(desktop-file-validate /usr/share/applications/pawdesk.desktop)" ] || fail "the menu entry does not validate"
appstreamcli validate --no-net --pedantic /usr/share/metainfo/org.example.pawdesk.metainfo.xml >"$work/appstream.log" ||
    fail "the installed metainfo does not validate: $(cat "$work/appstream.log")"
! grep -qE '^[EWIP]: ' "$work/appstream.log" || fail "appstreamcli --pedantic reports: $(cat "$work/appstream.log")"
grep -qF "system's packages" /usr/share/metainfo/org.example.pawdesk.metainfo.xml &&
    ! grep -qiE "signature|update check" /usr/share/metainfo/org.example.pawdesk.metainfo.xml ||
    fail "the packaged build's metainfo speaks of the self-update"
grep -q '^Keywords=' /usr/share/applications/pawdesk.desktop || fail "the menu entry has no Keywords"
[ -z "$(readelf -S /usr/bin/pawdesk | grep -F .comment)" ] || fail "the program keeps its .comment section"
# The compressed manual page reads cleanly and describes every option --help lists.
manual=$(zcat /usr/share/man/man1/pawdesk.1.gz)
[ -z "$(groff -man -ww -z -K utf8 -Tutf8 <<<"$manual" 2>&1)" ] || fail "groff reports problems in the manual page"
for option in $(grep -oE '^  --[a-z]+' "$work/help" | sed 's/^ *--//'); do
    grep -qF -- "\\-\\-$option" <<<"$manual" || fail "the manual page does not describe --$option"
done
# It is the packaged build's own: the system's packages update the program, whose folder is theirs.
grep -qF "installed from a Debian package, and the system's packages update it" <<<"$manual" &&
    ! grep -qiE "can write|writable|signature|setuppawd|UpdateHost|\{|\}" <<<"$manual" ||
    fail "the manual page of the packaged build speaks of the self-update"
# dpkg owns every installed file.
for file in /usr/bin/pawdesk /usr/share/applications/pawdesk.desktop /usr/share/man/man1/pawdesk.1.gz; do
    dpkg -S "$file" >/dev/null || fail "dpkg does not know $file"
done

# Removed, then purged: dpkg no longer knows the package, and its folders hold what they held before.
dpkg -r pawdesk >"$work/dpkg-remove.log" 2>&1 || {
    cat "$work/dpkg-remove.log" >&2
    fail "dpkg -r fails"
}
[ ! -e /usr/bin/pawdesk ] || fail "dpkg -r leaves /usr/bin/pawdesk"
dpkg -P pawdesk >"$work/dpkg-purge.log" 2>&1 || {
    cat "$work/dpkg-purge.log" >&2
    fail "dpkg -P fails"
}
installed=0
status=$(dpkg-query -W -f='${Status}' pawdesk 2>/dev/null || true)
[ -z "$status" ] || [[ $status == *not-installed ]] || fail "dpkg still lists the package as '$status'"
[ -z "$(ls /var/lib/dpkg/info/pawdesk.* 2>/dev/null)" ] || fail "dpkg keeps $(ls /var/lib/dpkg/info/pawdesk.*)"
snapshot >"$work/after"
diff -u "$work/before" "$work/after" || fail "removing the package does not leave its folders as they were"
echo "PASS"

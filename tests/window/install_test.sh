#!/usr/bin/env bash
# What `cmake --install` puts in place, as a packager checks it: the program, a desktop entry
# desktop-file-validate passes, an AppStream file appstreamcli passes that launches that entry,
# the icons, and a man page `man traymixer` finds.
# usage: install_test.sh BUILD_DIR VERSION
set -uo pipefail
build=$1
version=$2
for tool in desktop-file-validate appstreamcli man; do
    command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
. "$(dirname "$0")/../support/checks.sh"
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }

id=io.github.traymixer.TrayMixer
desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
check "the program is installed, lower case" test -x "$prefix/bin/traymixer"
check "desktop-file-validate passes" desktop-file-validate "$desktop"
check "one main category" grep -qx 'Categories=Game;' "$desktop"
check "the entry starts the installed program" grep -qx 'Exec=traymixer' "$desktop"
check "docks match the window's class" grep -qx 'StartupWMClass=Traymixer' "$desktop"
check "appstreamcli validate --pedantic passes" appstreamcli validate --pedantic --no-net "$metainfo"
check "the AppStream file launches the entry" \
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo"
check "the AppStream release is this version" grep -q "<release version=\"$version\"" "$metainfo"
icon=$(sed -n 's/^Icon=//p' "$desktop")
check "the icon is named after the application's id" test "$icon" = "$id"
for size in 16 24 32 48 64 128 256; do
    check "the ${size}x$size icon is installed" \
        test -s "$prefix/share/icons/hicolor/${size}x$size/apps/$icon.png"
done
check "the scalable icon is installed" test -s "$prefix/share/icons/hicolor/scalable/apps/$icon.svg"
check "no icon under another name" \
    test "$(find "$prefix/share/icons" -type f ! -name "$icon.*" | wc -l)" = 0
check "the program's license is installed" \
    grep -q "^Copyright (c) 2026 The TrayMixer developers$" "$prefix/share/doc/traymixer/LICENSE"
check "the built-in font's license is installed" \
    grep -q "SIL-OFL-1.1" "$prefix/share/doc/traymixer/LiberationSans-copyright"
check "the AppStream file gives the licenses" \
    grep -q "<project_license>MIT</project_license>" "$metainfo"
page=$(MANPATH="$prefix/share/man" MANWIDTH=80 man -P cat traymixer 2>/dev/null)
check "man traymixer shows the page" grep -Eq "traymixer +- +deal +the +Holding +Tray" <<<"$page"
check "the page names this version" grep -q "TrayMixer $version" <<<"$page"
report

# For the install and package tests, sourced after support/checks.sh:
# `check_installed_files PREFIX VERSION BUNDLED_FONT [INSTALLED_AS [LICENSE]]` checks what lies under
# PREFIX as a packager would: the program, a desktop entry desktop-file-validate passes that a
# file manager offers for a folder and that passes it the folder, an
# AppStream file appstreamcli passes that launches that entry and names the program and the
# developer as this distribution's AppStream reads them, the icons under the application's id,
# the licenses, and a man page `man traymixer` finds whose paths are those of the files in
# place. INSTALLED_AS is the prefix the files are installed for when PREFIX is where they were
# unpacked (the package's /usr); PREFIX itself by default. LICENSE is the file of the program's
# license in the documents' folder, which the man page names: LICENSE by default, Debian's
# copyright file in the package.
# `cmake_on VALUE`: whether a CMake option's value is on.
cmake_on() {
    case ${1^^} in
    ON | TRUE | YES | Y | 1) return 0 ;;
    *) return 1 ;;
    esac
}

# `check_offered_for_a_folder DESKTOP_ENTRY`: on a desktop of that entry alone, its database made
# as a package's trigger makes it, GIO (which file managers' Open With asks) offers the entry for
# a folder, and launching it on a folder whose name wants quoting starts the program (a stand-in
# on PATH) with that folder as its one argument.
check_offered_for_a_folder() {
    local entry=$1 desktop
    desktop=$(mktemp -d)
    mkdir -p "$desktop/share/applications" "$desktop/none" "$desktop/bin" "$desktop/it's a session"
    cp "$entry" "$desktop/share/applications/"
    update-desktop-database "$desktop/share/applications"
    printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s/given"\n' "$desktop" >"$desktop/bin/traymixer"
    chmod +x "$desktop/bin/traymixer"
    local on_it=(env -u DBUS_SESSION_BUS_ADDRESS PATH="$desktop/bin:$PATH"
        XDG_DATA_DIRS="$desktop/share" XDG_DATA_HOME="$desktop/none"
        XDG_CONFIG_HOME="$desktop/none" XDG_CONFIG_DIRS="$desktop/none")
    "${on_it[@]}" gio mime inode/directory >"$desktop/offered" 2>&1
    check "GIO offers the entry for a folder: $(tr '\n\t' '  ' <"$desktop/offered")" \
        grep -qxF "$(printf '\t%s' "${entry##*/}")" "$desktop/offered"
    "${on_it[@]}" gio launch "$desktop/share/applications/${entry##*/}" "$desktop/it's a session"
    local waited=0
    while [ ! -s "$desktop/given" ] && [ "$waited" -lt 100 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    check "launched on a folder, the program is given that folder: $(cat "$desktop/given" 2>/dev/null)" \
        test "$(cat "$desktop/given" 2>/dev/null)" = "$desktop/it's a session"
    rm -rf "$desktop"
}

check_installed_files() {
    local prefix=$1 version=$2 bundled_font=$3 installed_as=${4:-$1} license=${5:-LICENSE}
    local tool
    for tool in desktop-file-validate update-desktop-database gio appstreamcli man; do
        command -v "$tool" >/dev/null || { echo "missing $tool"; return 1; }
    done
    local id=io.github.traymixer.TrayMixer
    local desktop=$prefix/share/applications/$id.desktop
    local metainfo=$prefix/share/metainfo/$id.metainfo.xml
    check "the program is installed, lower case" test -x "$prefix/bin/traymixer"
    check "the installed program runs" \
        test "$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/traymixer" --version)" = \
        "TrayMixer $version"
    check "desktop-file-validate passes" desktop-file-validate "$desktop"
    check "one main category" grep -qx 'Categories=Game;' "$desktop"
    check "the entry starts the installed program on the folder it is given" \
        grep -qx 'Exec=traymixer %f' "$desktop"
    check "the entry takes folders, and no other type: $(grep '^MimeType=' "$desktop")" \
        test "$(grep '^MimeType=' "$desktop")" = 'MimeType=inode/directory;'
    check_offered_for_a_folder "$desktop"
    check "docks match the window's class" grep -qx 'StartupWMClass=Traymixer' "$desktop"
    check "appstreamcli validate --pedantic passes" \
        appstreamcli validate --pedantic --no-net "$metainfo"
    check "the AppStream file launches the entry" \
        grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo"
    check "the AppStream release is this version" grep -q "<release version=\"$version\"" "$metainfo"
    check "the release says what it brings" \
        grep -A1 "<release version=\"$version\"" "$metainfo" | grep -q "<description>"
    check "the AppStream file gives the licenses" \
        grep -q "<project_license>MIT</project_license>" "$metainfo"
    check "the AppStream file launches an entry that is installed" \
        test -e "$prefix/share/applications/$(sed -n 's/.*<launchable type="desktop-id">\(.*\)<\/launchable>.*/\1/p' "$metainfo")"
    check "the AppStream file provides the installed program" \
        test -x "$prefix/bin/$(sed -n 's/.*<binary>\(.*\)<\/binary>.*/\1/p' "$metainfo")"
    check "the AppStream file provides the types the entry takes" \
        test "$(sed -n 's/.*<mediatype>\(.*\)<\/mediatype>.*/\1/p' "$metainfo" | sort)" = \
        "$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' '\n' | sed '/^$/d' | sort)"
    check "the developer as AppStream 0.16 reads it (developer_name) and as 1.0 does" \
        sh -c "grep -q '<developer_name>The TrayMixer developers</developer_name>' '$metainfo' &&
            grep -q '<developer id=' '$metainfo'"
    # The distribution's appstreamcli, converting the file as a software centre's catalogue
    # takes it, finds the developer's name.
    local catalogue
    catalogue=$(mktemp)
    appstreamcli convert --format=yaml "$metainfo" "$catalogue" >/dev/null 2>&1
    check "appstreamcli $(appstreamcli --version | sed 's/.*version: *//') reads the developer's name" \
        sh -c "grep -A1 -x 'DeveloperName:' '$catalogue' | grep -q 'The TrayMixer developers'"
    rm -f "$catalogue"
    local icon size
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    check "the icon is named after the application's id" test "$icon" = "$id"
    for size in 16 24 32 48 64 128 256; do
        check "the ${size}x$size icon is installed" \
            test -s "$prefix/share/icons/hicolor/${size}x$size/apps/$icon.png"
    done
    check "the scalable icon is installed" \
        test -s "$prefix/share/icons/hicolor/scalable/apps/$icon.svg"
    check "no icon under another name" \
        test "$(find "$prefix/share/icons" -type f ! -name "$icon.*" | wc -l)" = 0
    local doc=$prefix/share/doc/traymixer
    local holder="^Copyright (c) 2026 The TrayMixer developers$"
    [ "$license" = LICENSE ] || holder="^Copyright: 2026 The TrayMixer developers$"
    check "the program's license is installed as $license" grep -q "$holder" "$doc/$license"
    check "with its terms" grep -q "Permission is hereby granted, free of charge" "$doc/$license"
    if cmake_on "$bundled_font"; then
        check "the built-in font's license is installed" \
            grep -q "SIL-OFL-1.1" "$doc/LiberationSans-copyright"
    else
        check "no font's license when the program carries no font" \
            test ! -e "$doc/LiberationSans-copyright"
    fi
    local page
    page=$(MANPATH="$prefix/share/man" MANWIDTH=80 man -P cat traymixer 2>/dev/null)
    check "man traymixer shows the page" grep -Eq "traymixer +- +deal +the +Holding +Tray" <<<"$page"
    check "the page names this version" grep -q "TrayMixer $version" <<<"$page"
    # Each path the page names is a file in place, for the prefix it is installed for.
    local source named=0 path
    source=$(find "$prefix/share/man/man1" -name 'traymixer.1*' | head -1)
    case $source in *.gz) source=$(zcat "$source") ;; *) source=$(cat "$source") ;; esac
    while read -r path; do
        path=${path%.}
        named=$((named + 1))
        check "the page's $path is installed" test -e "$prefix${path#"$installed_as"}"
    done < <(grep -oE "(^| )$installed_as/[^ ]+" <<<"$source" | tr -d ' ')
    check "the page names installed files by their paths ($named named)" test "$named" -gt 0
    check "the page names the program's license as $license" \
        grep -qF "$installed_as/share/doc/traymixer/$license" <<<"$source"
    check "the page names no other prefix's files" \
        test "$(grep -oE '(^| )/(usr|opt)[^ ]*' <<<"$source" | tr -d ' ' | grep -vc "^$installed_as/")" = 0
}

#!/usr/bin/env bash
# The Debian package as a distribution's reviewer takes it: `cpack -G DEB` makes
# traymixer_VERSION_ARCH.deb, whose files, unpacked with dpkg-deb -x, are what an install puts in
# place (window/installed_files.sh), whose dependencies come from dpkg-shlibdeps (and the font's
# package when the program carries no font), and on which lintian finds no error; nor, pedantic,
# the tags of a compiler's .comment section, a second copy of the license, or a misspelling in the
# machine code (that one overridden, with its reason, in the package).
# With HARDENED on (a build with the distribution's flags), lintian finds no hardening missing.
# usage: deb_test.sh BUILD_DIR VERSION BUNDLED_FONT [HARDENED]
set -uo pipefail
build=$1
version=$2
bundled_font=$3
hardened=${4:-OFF}
here=$(dirname "$0")
for tool in cpack dpkg-deb dpkg-parsechangelog lintian; do
    command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
. "$here/../support/checks.sh"
. "$here/../window/installed_files.sh"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; echo "FAIL: cpack -G DEB"; exit 1; }
deb=$scratch/out/traymixer_${version}_$(dpkg --print-architecture).deb
check "cpack makes $(basename "$deb")" test -s "$deb"
[ -s "$deb" ] || { ls "$scratch/out"; report; exit 1; }

check "the package is traymixer" test "$(dpkg-deb -f "$deb" Package)" = traymixer
check "the package's version is the program's" test "$(dpkg-deb -f "$deb" Version)" = "$version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# The packages' names alone, one a line.
depended=$(sed 's/([^)]*)//g; s/,/\n/g' <<<"$depends" | tr -d ' ')
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
    check "it depends on $library, as dpkg-shlibdeps finds" grep -qxF "$library" <<<"$depended"
done
if cmake_on "$bundled_font"; then
    check "no font package when the program carries the font" \
        test "$(grep -cxF fonts-liberation2 <<<"$depended")" = 0
else
    check "it depends on the font's package" grep -qxF fonts-liberation2 <<<"$depended"
fi
check "every file belongs to root" \
    test "$(dpkg-deb -c "$deb" | awk '$2 != "root/root"' | wc -l)" = 0

root=$scratch/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }
check_installed_files "$root/usr" "$version" "$bundled_font" /usr copyright || exit 1
doc=$root/usr/share/doc/traymixer
check "the copyright file is the one copy of the program's license" test ! -e "$doc/LICENSE"
check "the program has no .comment section" \
    sh -c "! readelf -S --wide '$root/usr/bin/traymixer' | grep -qF ' .comment '"
check "the copyright file is in Debian's format" \
    grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    "$doc/copyright"
check "the copyright file gives the program's license" grep -qx "License: Expat" "$doc/copyright"
if cmake_on "$bundled_font"; then
    check "the copyright file gives the carried font's license" \
        grep -qx "License: SIL-OFL-1.1" "$doc/copyright"
else
    check "the copyright file names no font" test "$(grep -c "SIL-OFL" "$doc/copyright")" = 0
fi
zcat "$doc/changelog.gz" >"$scratch/changelog" 2>/dev/null
check "the changelog's last entry is this version" \
    test "$(dpkg-parsechangelog -l "$scratch/changelog" -S Version 2>/dev/null)" = "$version"

# lintian as root says so once; its tags are listed either way.
lintian --fail-on error "$deb" >"$scratch/lintian" 2>&1
status=$?
grep -v "running with root privileges" "$scratch/lintian"
check "lintian finds no error" test "$status" -eq 0
lintian -I --pedantic "$deb" 2>/dev/null | grep -v "running with root privileges" >"$scratch/tags"
echo "lintian -I --pedantic: $(grep -vc "^N:" "$scratch/tags") tags"
cat "$scratch/tags"
tags=( # tag | what it would mean
    "binary-has-unneeded-section|the compiler's .comment section is left in the program"
    "extra-license-file|a license is installed beside the copyright file"
    "spelling-error-in-binary|a misspelling in the program, or its override no longer matches"
    "mismatched-override|an override the package carries matches nothing"
)
# The false misspelling is in the optimised machine code a distribution ships; a debug or
# sanitizer build's code has none for its override to match.
if cmake_on "$hardened"; then
    tags+=("unused-override|an override the package carries matches nothing")
fi
for row in "${tags[@]}"; do
    check "lintian -I --pedantic: no ${row%%|*} (${row#*|})" \
        test "$(grep -c ": ${row%%|*}" "$scratch/tags")" = 0
done
if cmake_on "$hardened"; then
    check "lintian finds the hardening a distribution gives: $(grep hardening "$scratch/tags" | tr '\n' ' ')" \
        test "$(grep -c hardening "$scratch/tags")" = 0
fi
report

#!/usr/bin/env bash
# The boxes fit a long title outside the code page: the window tests of the boxes, run from a
# copy of their program whose name gives it such a title, at 96 DPI and again at 144.
# usage: long_title_test.sh BUILD_DIR WINDOW_TEST_EXE
set -euo pipefail
build=$(realpath "$1")
test_exe=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# "Tavrel holding tray mixer of the long winter 戦闘セッション" once cut at its "." and lowered.
copy="$scratch/Tavrel Holding Tray Mixer of the Long Winter "$'\xe6\x88\xa6\xe9\x97\x98\xe3\x82\xbb\xe3\x83\x83\xe3\x82\xb7\xe3\x83\xa7\xe3\x83\xb3'.exe
cp "$test_exe" "$copy"
filter='WindowTest.RealBoxesAreWideEnoughForTheirTitle:WindowTest.RealBoxesAskAndTell'
# As scripts/with-wine does for the program under its own name: no window manager to wait for.
wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$(basename "$copy")\\X11 Driver" /v Managed /d N /f \
    </dev/null >/dev/null 2>&1
WINEDEBUG=-all timeout 300 wine "$copy" --gtest_filter="$filter" </dev/null
"$here/wine_dpi_test.sh" "$build" "$copy" 144 "$filter:WindowTest.ScreenIsAtTheDpiAsked"

#!/usr/bin/env bash
# Runs the Windows window tests that check figures (the layout, the texts in their boxes, the
# boxes, the folder glyphs) once more with the screen at DPI (144 by default), in a Wine prefix
# of their own beside the build's, so the tests running beside keep 96.
# usage: wine_dpi_test.sh BUILD_DIR WINDOW_TEST_EXE [DPI [FILTER]]
set -euo pipefail
build=$(realpath "$1")
test_exe=$2
dpi=${3:-144}
export WINEPREFIX="$build/wine-$dpi"
export WINEDEBUG=-all
"$(dirname "$0")/../../scripts/wine-prefix"
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
    </dev/null >/dev/null 2>&1
# No window manager takes the windows of this prefix's display: Wine is not to wait 2 s for one
# at every window it hides (as scripts/with-wine tells it for the build's prefix).
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
# The prefix's own server, kept up for the run and stopped after; nothing of ours stays open.
wineserver -p </dev/null >/dev/null 2>&1 || true # or it is up already
trap 'wineserver -k 2>/dev/null || true' EXIT
filter='WindowTest.ScreenIsAtTheDpiAsked:WindowTest.EveryControlStandsAsTheLayoutSays'
filter+=':WindowTest.EveryTextFitsItsBox:WindowTest.ControlsAreThoseOfCommonControls6'
filter+=':WindowTest.ControlsAreClippedByTheirSiblings:WindowTest.FolderGlyphsGrowWithTheRows'
filter+=':WindowTest.RealBoxesAreWideEnoughForTheirTitle:WindowTest.RealQuestionKeepsItsPathOnOneLine'
filter+=':WindowTest.RealBoxesCarryTheProgramsIconAndNoMinimiseOrMaximise'
filter+=':WindowTest.RealBoxesShowEveryCharacterOfALongName'
filter=${4:-$filter}
TRAYMIXER_TEST_DPI=$dpi timeout 300 wine "$test_exe" --gtest_filter="$filter" </dev/null

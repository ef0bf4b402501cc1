#!/usr/bin/env bash
# The Windows build's portable zip: `cpack -G ZIP` makes TrayMixer-VERSION-win32.zip, one folder
# holding TrayMixer.exe, LICENSE.txt and README.txt and nothing else; the program in it runs.
# usage: zip_test.sh BUILD_DIR VERSION [LAUNCHER...]
set -uo pipefail
build=$1
version=$2
launcher=("${@:3}")
for tool in cpack unzip; do
    command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
. "$(dirname "$0")/../support/checks.sh"

cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; echo "FAIL: cpack -G ZIP"; exit 1; }
name=TrayMixer-$version-win32
zip=$scratch/out/$name.zip
check "cpack makes $name.zip" test -s "$zip"
[ -s "$zip" ] || { ls "$scratch/out"; report; exit 1; }
listed=$(unzip -Z1 "$zip" | grep -v '/$' | sort | tr '\n' ' ')
check "the zip holds the program, its license and a read-me: $listed" \
    test "$listed" = "$name/LICENSE.txt $name/README.txt $name/TrayMixer.exe "
unzip -q "$zip" -d "$scratch/unpacked"
folder=$scratch/unpacked/$name
check "the license is the program's" \
    grep -q "^Copyright (c) 2026 The TrayMixer developers"$'\r'"$" "$folder/LICENSE.txt"
check "the read-me names this version" grep -q "^TrayMixer $version for Windows" "$folder/README.txt"
for said in "Windows Vista, 7, 8, 8.1, 10 and 11" "Close Tavrel first" ".traymixer-journal" \
    "F5" "Ctrl+H" "drop its folder on TrayMixer.exe"; do
    check "the read-me says $said" grep -qF "$said" "$folder/README.txt"
done
check "the texts have Windows' line ends" \
    test "$(cat "$folder/LICENSE.txt" "$folder/README.txt" | grep -vc $'\r$')" = 0
out=$(timeout 60 "${launcher[@]}" "$folder/TrayMixer.exe" --version | tr -d '\r')
check "the program in the zip runs: $out" test "$out" = "TrayMixer $version"
report

#!/usr/bin/env bash
# The Windows program's window is a Unicode one: it imports no ANSI ("...A") function from the
# libraries that draw, list and name (user32, gdi32, shell32, comctl32), whose A forms take text
# in the code page, which GDI takes from the font and not from the manifest.
# usage: unicode_imports_test.sh OBJDUMP PROGRAM.exe...
set -euo pipefail
objdump=$1
shift
. "$(dirname "$0")/../support/checks.sh"
for program in "$@"; do
    imports=$("$objdump" -p "$program" | awk '
        /DLL Name:/ { dll = toupper($3) }
        /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_0-9]+$/ { print dll, $3 }')
    check "$(basename "$program") imports CreateWindowExW (the listing is read)" \
        grep -q '^USER32.DLL CreateWindowExW$' <<<"$imports"
    ansi=$(grep -E '^(USER32|GDI32|SHELL32|COMCTL32)\.DLL [A-Za-z0-9_]+A$' <<<"$imports" || true)
    check "$(basename "$program") takes no text in the code page: ${ansi//$'\n'/, }" test -z "$ansi"
done
report

#!/usr/bin/env bash
# The Windows program is a Unicode one: it imports no ANSI ("...A") function, whose text would
# be in the code page (which GDI takes from the font, not from the manifest), but for those the
# C and C++ run times bring in to start the program and for their threads, which take no text
# of the program's.
# usage: unicode_imports_test.sh OBJDUMP PROGRAM.exe...
set -euo pipefail
objdump=$1
shift
. "$(dirname "$0")/../support/checks.sh"
run_time='GetModuleHandleA|GetStartupInfoA|LoadLibraryA|CreateEventA|CreateSemaphoreA|OutputDebugStringA'
for program in "$@"; do
    imports=$("$objdump" -p "$program" | awk '
        /DLL Name:/ { dll = toupper($3) }
        /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_0-9]+$/ { print dll, $3 }')
    check "$(basename "$program") imports CreateWindowExW (the listing is read)" \
        grep -q '^USER32.DLL CreateWindowExW$' <<<"$imports"
    ansi=$(grep -E ' [A-Za-z0-9_]+A$' <<<"$imports" | grep -vE "^KERNEL32.DLL ($run_time)$" || true)
    check "$(basename "$program") takes no text in the code page: ${ansi//$'\n'/, }" test -z "$ansi"
done
report

#!/usr/bin/env bash
# mix_bench mixes the folder it is given, by any path the program takes: a name outside the
# system's code page ("Σession", which the ANSI code page 1252 makes "Session") beside the
# folder it would be made into, by its whole path, from its parent, and on Windows by the long
# form "\\?\Z:\...". That folder is dealt; its sibling stays byte for byte as it was.
# usage: mix_bench_folders_test.sh MAKE_SAMPLE_SESSION MIX_BENCH [LAUNCHER...]
# LAUNCHER (wine, for the Windows build) starts both tools.
set -uo pipefail
make_sample_program=$(realpath "$1")
mix_bench_program=$(realpath "$2")
launcher=("${@:3}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
. "$(dirname "$0")/../support/checks.sh"
# What a program says, without the carriage returns of a Windows console.
plain() { tr -d '\r'; }
# A path of this system as the program under test takes it: Wine's drive Z: is the Unix root.
if [ ${#launcher[@]} -gt 0 ]; then
    native() { printf 'Z:%s' "${1//\//\\}"; }
else
    native() { printf '%s' "$1"; }
fi

sigma=$'\xce\xa3ession' # Σession
fresh() { # both sessions anew, made under ASCII names so that no tool's reading of them counts
    rm -rf "${scratch:?}/Session" "$scratch/$sigma" "$scratch/Other" "$scratch/before"
    "${launcher[@]}" "$make_sample_program" "$scratch/Session" 12 0.5 >/dev/null
    "${launcher[@]}" "$make_sample_program" "$scratch/Other" 12 0.5 >/dev/null
    mv "$scratch/Other" "$scratch/$sigma"
    mkdir "$scratch/before"
    cp -a "$scratch/Session" "$scratch/$sigma" "$scratch/before/"
}
# WHAT PATH [FROM]: mix_bench given PATH, started in FROM (the scratch folder by default).
mixes_sigma() {
    local what=$1 path=$2 from=${3:-$scratch}
    fresh
    local out
    out=$(cd "$from" && timeout 60 "${launcher[@]}" "$mix_bench_program" "$path" 2>&1 | plain)
    check "$what: the notice names $sigma ($out)" test "$out" = "Done shuffling Session $sigma."
    check "$what: $sigma was dealt" \
        test -n "$(diff -rq "$scratch/before/$sigma" "$scratch/$sigma")"
    check "$what: the sibling Session is as it was" diff -r "$scratch/before/Session" "$scratch/Session"
}

mixes_sigma "its whole path" "$(native "$scratch/$sigma")"
mixes_sigma "its name, from its parent" "$sigma"
mixes_sigma "its name, from inside the sibling, through .." "../$sigma" "$scratch/Session"
if [ ${#launcher[@]} -gt 0 ]; then
    mixes_sigma "the long form" '\\?\'"$(native "$scratch/$sigma")"
    # ... as a folder of its own, not the sibling's name
    fresh
    out=$(cd "$scratch" && timeout 60 "${launcher[@]}" "$mix_bench_program" \
        '\\?\'"$(native "$scratch/Session")" 2>&1 | plain)
    check "the long form of Session: that one is dealt ($out)" \
        test "$out" = "Done shuffling Session Session." -a \
        -n "$(diff -rq "$scratch/before/Session" "$scratch/Session")"
    check "the long form of Session: $sigma is as it was" \
        diff -r "$scratch/before/$sigma" "$scratch/$sigma"
    # The floor enters the folder by the same path.
    fresh
    (cd "$scratch" && timeout 60 "${launcher[@]}" "$mix_bench_program" --floor \
        '\\?\'"$(native "$scratch/$sigma")" >/dev/null 2>&1)
    check "the floor, by the long form: $sigma was dealt" \
        test -n "$(diff -rq "$scratch/before/$sigma" "$scratch/$sigma")"
    check "the floor, by the long form: Session is as it was" \
        diff -r "$scratch/before/Session" "$scratch/Session"
fi
report

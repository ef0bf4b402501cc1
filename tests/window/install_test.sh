#!/usr/bin/env bash
# What `cmake --install` puts in place, as a packager checks it (window/installed_files.sh).
# usage: install_test.sh BUILD_DIR VERSION BUNDLED_FONT
set -uo pipefail
build=$1
version=$2
bundled_font=$3
here=$(dirname "$0")
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
. "$here/../support/checks.sh"
. "$here/installed_files.sh"
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
check_installed_files "$prefix" "$version" "$bundled_font" || exit 1
report

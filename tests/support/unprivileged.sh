#!/usr/bin/env bash
# Runs a command as an unprivileged user: as "nobody" when started as root, who reads and
# writes any file whatever its mode, as the calling user otherwise.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
    exec "$@"
fi
exec setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env -- \
    env QT_QPA_PLATFORM=offscreen "$@"

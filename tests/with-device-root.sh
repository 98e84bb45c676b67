#!/bin/sh
# usage: tests/with-device-root.sh COMMAND [ARG...]
# Runs COMMAND in a device root whose /nvram is a fresh empty folder, removed afterwards, and
# exits with COMMAND's status.
set -eu
[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARG...]" >&2; exit 2; }
tools=$(cd "$(dirname "$0")/../tools" && pwd)
nvram=$(mktemp -d "${TMPDIR:-/tmp}/rodevirevi-nvram.XXXXXX")
trap 'rm -rf -- "$nvram"' EXIT
# Like a device's /nvram: anyone may look in, only its owner writes.
chmod 755 "$nvram"

# In the background, so that a signal is handled now rather than once the command has ended; the
# command keeps our standard input.
exec 3<&0
"$tools/device-root" --nvram "$nvram" -- "$@" <&3 3<&- &
child=$!
exec 3<&-
stop() {
    kill -TERM "$child" 2>/dev/null || true
    wait "$child" || true
    exit "$1"
}
trap 'stop 129' HUP
trap 'stop 130' INT
trap 'stop 143' TERM
status=0
wait "$child" || status=$?
exit "$status"

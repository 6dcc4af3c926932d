#!/usr/bin/env bash
# Runs a command on a virtual display of its own. View and end-to-end tests run side
# by side; on one shared display a window of one test could take the keyboard focus
# that another test's shortcuts need.
set -euo pipefail

number_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() { kill "$xvfb_pid" 2>/dev/null || true; rm -f "$number_file"; }
trap cleanup EXIT
trap 'exit 143' TERM INT

# The server writes its display number once it accepts clients.
for _ in $(seq 1 400); do
    if [[ $(wc -l <"$number_file") -ge 1 ]]; then
        break
    fi
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
        echo "own-display: Xvfb did not start" >&2
        exit 1
    fi
    sleep 0.05
done
number=$(head -n 1 "$number_file")
if [[ -z "$number" ]]; then
    echo "own-display: no display number from Xvfb" >&2
    exit 1
fi

status=0
DISPLAY=":$number" "$@" || status=$?
exit "$status"

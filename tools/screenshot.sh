#!/usr/bin/env bash
# Renders a route (and optionally a dialog) of the real app to a PNG under Xvfb.
#   tools/screenshot.sh OUT.png [--route /home] [--dialog SettingsDialog] [--theme light|dark] [--locale zh|zh_Hant|en]
# Runs with throw-away preferences so your own settings are untouched; needs a build (tools/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
out=$1; shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
HOME=$tmp XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config XDG_CACHE_HOME=$tmp/cache \
LUMORA_SIGNATURE_SUFFIX=${LUMORA_SIGNATURE_SUFFIX:-screenshotSf} \
    dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" \
    ${LUMORA_BUILD_DIR:-build}/bin/lumora --time-scale "${LUMORA_TIME_SCALE_SHOT:-0}" --screenshot "$(realpath -m "$out")" "$@"

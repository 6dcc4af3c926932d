#!/usr/bin/env bash
# Installs what is missing, builds, starts the local backend and opens the app
# against it. The shared deployment secrets (signature suffix, chat key) are
# generated once per machine into the settings file both programs read.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
bash tools/build.sh --target lumora lumora-server

SETTINGS=${LUMORA_SETTINGS_FILE:-${XDG_CONFIG_HOME:-$HOME/.config}/lumora/lumora.ini}
export LUMORA_SETTINGS_FILE=$SETTINGS
if ! grep -q '^signature_suffix=' "$SETTINGS" 2>/dev/null; then
    mkdir -p "$(dirname "$SETTINGS")"
    umask 077
    # A bounded read, so no pipe stage dies of SIGPIPE under pipefail.
    random_chars() { head -c 4096 /dev/urandom | LC_ALL=C tr -dc "$1" | cut -c "1-$2"; }
    suffix=$(random_chars 'A-Za-z' 12)
    key1=$(random_chars 'A-Za-z0-9' 20)
    key2=$(random_chars 'A-Za-z0-9' 20)
    {
        echo "[lumora]"
        echo "signature_suffix=$suffix"
        echo "chat_api_key=$key1:$key2"
    } >"$SETTINGS"
    echo "Generated deployment secrets in $SETTINGS"
fi

PORT=${LUMORA_PORT:-8787}
SERVER_PID=""
if curl -fsS "http://127.0.0.1:$PORT/api/ping" >/dev/null 2>&1; then
    echo "Using the local backend already running on port $PORT"
else
    LOG=$(mktemp)
    build/bin/lumora-server --port "$PORT" >"$LOG" 2>&1 &
    SERVER_PID=$!
    for _ in $(seq 1 300); do
        grep -q '^listening on ' "$LOG" && break
        kill -0 "$SERVER_PID" 2>/dev/null || { cat "$LOG"; exit 1; }
        sleep 0.1
    done
    grep -m1 "^listening on " "$LOG"
fi
trap '[ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true' EXIT

DISPLAY_CMD=()
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found; running under a virtual display (xvfb-run)."
    DISPLAY_CMD=(xvfb-run -a -s "-screen 0 1280x800x24")
fi
"${DISPLAY_CMD[@]}" build/bin/lumora --base-url "http://127.0.0.1:$PORT/api" "$@"

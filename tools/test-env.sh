#!/usr/bin/env bash
# Runs a command with an unlocked gnome-keyring on the current (private) session
# bus and throw-away XDG folders, so tests never touch the user's own data.
set -euo pipefail

export XDG_DATA_HOME=$(mktemp -d) XDG_RUNTIME_DIR=$(mktemp -d) XDG_CONFIG_HOME=$(mktemp -d) XDG_CACHE_HOME=$(mktemp -d)
chmod 700 "$XDG_RUNTIME_DIR"
printf '%s' 'test-pass' | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
KEYRING_PID=$!
cleanup() { kill "$KEYRING_PID" 2>/dev/null || true; rm -rf "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"; }
trap cleanup EXIT

# Wait until the keyring owns the Secret Service name; otherwise D-Bus would
# activate a second, locked daemon on first use.
for _ in $(seq 1 200); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
        break
    fi
    sleep 0.05
done

"$@"

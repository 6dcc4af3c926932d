#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (unit, ui, e2e,
# server) inside a private D-Bus session with an unlocked keyring and a virtual
# display. Extra arguments go to ctest (e.g. -L unit, -R keychain).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
bash tools/build.sh

exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" \
    bash tools/test-env.sh ctest --test-dir build -j "$(nproc)" --output-on-failure --no-tests=error -LE bench "$@"

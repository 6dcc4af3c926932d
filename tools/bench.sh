#!/usr/bin/env bash
# Builds and runs the benchmarks; each prints its figures and, last, its ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
bash tools/build.sh
exec xvfb-run -a -s "-screen 0 1280x800x24" ctest --test-dir build -L bench -V "$@"

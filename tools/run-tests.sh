#!/usr/bin/env bash
# Builds everything and runs the whole test suite through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup-deps.sh
cmake --preset default
cmake --build --preset default
# The editor's tests need a display; a private X server keeps them off the user's screen.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --preset default --timeout 600

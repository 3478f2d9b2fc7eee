#!/usr/bin/env bash
# Builds everything and runs the whole test suite through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup-deps.sh
cmake --preset default
cmake --build --preset default
# The editor tests open real windows: they run on a private X display.
tools/with-display.sh ctest --preset default --timeout 600

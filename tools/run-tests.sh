#!/usr/bin/env bash
# Builds everything and runs every test: the install build (which the suites check), the
# sanitizer runs (tools/run-sanitizers.sh; DORVI_QUICK=1 skips them), then the whole suite
# through ctest, whose summary ends the output.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup-deps.sh

# Recorded music for the meter tests and benchmarks, rendered from Debian packages (not committed).
if [ ! -f build/test-music/SHA256SUMS ]; then
    tools/test-music/make-test-music.sh "$PWD/build/test-music"
fi

# What users install is built apart (no test rig in it); every suite checks that build too.
cmake --preset install
cmake --build --preset install

if [ "${DORVI_QUICK:-0}" != 1 ]; then
    tools/run-sanitizers.sh
fi

cmake --preset default
cmake --build --preset default
# The editor tests open real windows: they run on a private X display.
tools/with-display.sh ctest --preset default --timeout 600

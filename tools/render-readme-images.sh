#!/usr/bin/env bash
# Renders the pictures of the README with the project's own commands.
# Run it again whenever the editor's face changes.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --build --preset default --target dorvi-snapshot
snapshot=build/default/tools/dorvi-snapshot
tools/with-display.sh "$snapshot" docs/editor-en.png 1000 en 3.5 0.5
tools/with-display.sh "$snapshot" docs/editor-es.png 1000 es -6 1.122

# dorvi-render's picture of a normalisation, on the recorded pads (tools/run-tests.sh renders
# the music into build/test-music).
cmake --build --preset default --target dorvi-render
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
build/default/render/dorvi-render build/test-music/pads.wav "$out/pads-16.wav" \
    --target-lufs -16 --ceiling -1 --plot docs/loudness-plot.png --force

# DORVI's inline display in Ardour's mixer strip, from the Ardour test's session (Debian's
# Ardour under openbox; the dummy backend plays a swelling sweep): the top of the two strips,
# shown twice its size.
cmake --build --preset default --target dorvi_ardour_tests
DORVI_ARDOUR_SCREENSHOT="$out/strip.png" tools/with-display.sh --window-manager \
    build/default/tests/dorvi_ardour_tests --gtest_filter=Ardour.TheMixerStripShowsDorvisTruePeakAndItMoves
ffmpeg -loglevel error -y -i "$out/strip.png" -vf "crop=iw:300:0:0,scale=iw*2:ih*2:flags=neighbor" docs/ardour-mixer-strip.png

#!/usr/bin/env bash
# Renders the editor pictures of the README with the project's own snapshot command.
# Run it again whenever the editor's face changes.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --build --preset default --target dorvi-snapshot
snapshot=build/default/tools/dorvi-snapshot
tools/with-display.sh "$snapshot" docs/editor-en.png 1000 en 3.5 0.5
tools/with-display.sh "$snapshot" docs/editor-es.png 1000 es -6 1.122

#!/usr/bin/env bash
# The main job: build DORVI, install the VST3 and LV2 into the user's plug-in folders, and prove
# the installed plug-in works by running a test signal through it.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup-deps.sh
cmake --preset default
cmake --build --preset default --target Dorvi_VST3 Dorvi_LV2 Dorvi_Standalone dorvi-check

artefacts=build/default/Dorvi_artefacts/RelWithDebInfo
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/DORVI.vst3" "$HOME/.lv2/DORVI.lv2"
cp -r "$artefacts/VST3/DORVI.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/DORVI.lv2" "$HOME/.lv2/"
echo "Installed $HOME/.vst3/DORVI.vst3 and $HOME/.lv2/DORVI.lv2; standalone app: $artefacts/Standalone/DORVI"

uri=https://corvanthelle.org/plugins/dorvi
echo "lv2info $uri:"
LV2_PATH="$HOME/.lv2" lv2info "$uri" | grep -m3 -E "^\s+(Name|Author|Bundle):" || { echo "LV2 bundle does not load"; exit 1; }
echo

build/default/tools/dorvi-check "$HOME/.vst3/DORVI.vst3"

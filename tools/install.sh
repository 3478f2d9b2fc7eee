#!/usr/bin/env bash
# The main job: build DORVI, install the VST3 and LV2 into the user's plug-in folders and the
# standalone application (dorvi) and dorvi-render (with its manual page and completion) into
# ~/.local, and prove they work by running test signals through them.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup-deps.sh
# What gets installed: the lean release build (no hosting code, no assertion log, no leak checks).
cmake --preset install
cmake --build --preset install
# The checker is a host, so it comes from the test build, which has JUCE's hosting code.
cmake --preset default
cmake --build --preset default --target dorvi-check

# The project's own install rules say what is installed; the bundles then move to the folders
# hosts scan for a user's plug-ins, the rest stays under ~/.local.
stage=$(mktemp -d "${TMPDIR:-/tmp}/dorvi-install.XXXXXX")
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install build/install --prefix "$HOME/.local" >/dev/null
staged="$stage$HOME/.local"
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.local"
rm -rf "$HOME/.vst3/DORVI.vst3" "$HOME/.lv2/DORVI.lv2"
mv "$staged/lib/vst3/DORVI.vst3" "$HOME/.vst3/"
mv "$staged/lib/lv2/DORVI.lv2" "$HOME/.lv2/"
rmdir "$staged/lib/vst3" "$staged/lib/lv2" "$staged/lib"
cp -a "$staged/." "$HOME/.local/"
echo "Installed $HOME/.vst3/DORVI.vst3, $HOME/.lv2/DORVI.lv2, $HOME/.local/bin/dorvi (the standalone application)"
echo "and $HOME/.local/bin/dorvi-render (manual page and bash completion under $HOME/.local/share)"

uri=$(sed -n 's/^set (DORVI_LV2_URI "\(.*\)")$/\1/p' CMakeLists.txt)
echo "lv2info $uri:"
# Read whole before searching: a grep that stops early would end lv2info on a broken pipe.
info=$(LV2_PATH="$HOME/.lv2" lv2info "$uri") || { echo "LV2 bundle does not load"; exit 1; }
grep -m3 -E "^\s+(Name|Author|Bundle):" <<<"$info" || { echo "LV2 bundle does not load"; exit 1; }
echo

# The installed plug-in logs nothing: whatever reaches standard error here fails the install.
checkErrors=$(mktemp)
status=0
build/default/tools/dorvi-check "$HOME/.vst3/DORVI.vst3" 2> "$checkErrors" || status=$?
if [ "$status" -ne 0 ]; then
    cat "$checkErrors" >&2
    exit "$status"
fi
if ! tools/whose-errors.sh "$checkErrors" >&2; then
    echo "FAILED: standard error is not empty (above)"
    exit 1
fi
rm -f "$checkErrors"

# The render command on a file: 5 s of a 12 kHz sine at -6 dBFS, raised by 6 dB and measured.
demo=$(mktemp -d "${TMPDIR:-/tmp}/dorvi-demo.XXXXXX")
trap 'rm -rf "$demo" "$stage"' EXIT
sox -n -r 48000 -c 2 -b 24 "$demo/sine.wav" synth 5 sine 12000 vol 0.5
echo
echo "dorvi-render sine.wav louder.wav --trim 6:"
"$HOME/.local/bin/dorvi-render" "$demo/sine.wav" "$demo/louder.wav" --trim 6

# And the delivery step: 10 s of pink noise brought to -16 LUFS under a -1 dBTP ceiling.
sox -n -r 48000 -c 2 -b 24 "$demo/noise.wav" synth 10 pinknoise vol 0.1
echo
echo "dorvi-render noise.wav noise-16.wav --target-lufs -16 --ceiling -1:"
"$HOME/.local/bin/dorvi-render" "$demo/noise.wav" "$demo/noise-16.wav" --target-lufs -16 --ceiling -1

#!/usr/bin/env bash
# Runs a command on a private X display on which the tests can open real windows.
# No window manager runs there, so the WM_* and _NET_WM_* atoms that JUCE only looks up (and
# sends as 0 when missing, which X refuses with BadAtom) are created first.
# With --window-manager first, openbox manages the display, as on a user's desktop (a DAW's
# windows are activated, framed and focused by it).
set -euo pipefail

window_manager=0
if [ "${1:-}" = "--window-manager" ]; then
    window_manager=1
    shift
fi

n=90
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done

Xvfb ":$n" -noreset -nolisten tcp -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
wm=""
trap 'kill $wm "$xvfb" 2>/dev/null || true' EXIT
export DISPLAY=":$n"

for _ in $(seq 100); do
    xprop -root >/dev/null 2>&1 && break
    sleep 0.1
done

atoms=(
    WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE WM_STATE
    _NET_WM_PING _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO
    _NET_WM_STATE _NET_WM_STATE_HIDDEN _NET_WM_STATE_FULLSCREEN _NET_FRAME_EXTENTS _NET_WORKAREA
    _MOTIF_WM_HINTS _NET_WM_ALLOWED_ACTIONS _NET_WM_ACTION_CLOSE _NET_WM_ACTION_FULLSCREEN
    _NET_WM_ACTION_MINIMIZE _NET_WM_ACTION_RESIZE
)
for atom in "${atoms[@]}"; do
    xprop -root -f "$atom" 32a -set "$atom" "$atom"
done

if [ "$window_manager" = 1 ]; then
    openbox --sm-disable >/dev/null 2>&1 &
    wm=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.1
    done
fi

"$@"

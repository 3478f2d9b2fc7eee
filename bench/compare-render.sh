#!/usr/bin/env bash
# Whole-file figures that Google Benchmark cannot give, measured in one run on this machine:
#   - dorvi-render against sox doing the same gain on a 10-minute 48 kHz stereo 24-bit file, and
#     against ffmpeg's ebur128 filter measuring its true peak;
#   - dorvi-render's peak memory on a 2-hour file (streaming: it must not grow with the length);
#   - the built LV2 through dorvi-lv2-timer (bench/lv2-timer): cost per frame as a host runs it,
#     the mixing matrices, and the ramp after a trim change.
# Usage: bench/compare-render.sh [runs per command, default 5]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${1:-5}

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
tools/setup-deps.sh
$sudo apt-get install -y -qq --no-install-recommends sox ffmpeg time liblilv-dev >/dev/null

cmake --preset default >/dev/null
cmake --build --preset default --target dorvi-render Dorvi_LV2 dorvi-lv2-timer >/dev/null
render=$root/build/default/render/dorvi-render

work=$(mktemp -d "${TMPDIR:-/tmp}/dorvi-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

seconds() { # median wall time of a command over $runs runs, in seconds
    local times=()
    for _ in $(seq "$runs"); do
        local t0 t1
        t0=$(date +%s%N)
        "$@" >/dev/null 2>&1
        t1=$(date +%s%N)
        times+=("$(( (t1 - t0) / 1000000 ))")
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "%.3f", a[int((NR + 1) / 2)] / 1000 }'
}

echo "== 10-minute 48 kHz stereo 24-bit noise"
sox -n -r 48000 -c 2 -b 24 "$work/ten.wav" synth 600 whitenoise vol 0.5
cat "$work/ten.wav" >/dev/null # in the page cache for everyone

gain_dorvi=$(seconds "$render" "$work/ten.wav" "$work/dorvi.wav" --trim -3 --force)
gain_sox=$(seconds sox -D "$work/ten.wav" "$work/sox.wav" gain -3)
measure_dorvi=$(seconds "$render" "$work/ten.wav")
measure_ffmpeg=$(seconds ffmpeg -hide_banner -nostats -i "$work/ten.wav" -af ebur128=peak=true -f null -)

printf '%-58s %8s s\n' "dorvi-render IN OUT --trim -3 (gain, write, peaks, loudness)" "$gain_dorvi"
printf '%-58s %8s s\n' "sox -D IN OUT gain -3 (gain, write)" "$gain_sox"
printf '%-58s %8s s\n' "dorvi-render IN (peaks and loudness)" "$measure_dorvi"
printf '%-58s %8s s\n' "ffmpeg -af ebur128=peak=true (true peak and loudness)" "$measure_ffmpeg"
awk -v a="$gain_sox" -v b="$gain_dorvi" 'BEGIN { printf "gain: sox takes %.2fx the time of dorvi-render\n", a / b }'
awk -v a="$measure_ffmpeg" -v b="$measure_dorvi" 'BEGIN { printf "true peak: ffmpeg takes %.2fx the time of dorvi-render\n", a / b }'
echo "dorvi-render's figures:"
"$render" "$work/ten.wav" | tail -n +4
echo "ffmpeg's true peak:"
ffmpeg -hide_banner -nostats -i "$work/ten.wav" -af ebur128=peak=true -f null - 2>&1 | grep -A2 "True peak" | tail -1
rm -f "$work"/*.wav

echo
echo "== 2-hour 48 kHz stereo 24-bit file: peak memory"
sox -n -r 48000 -c 2 -b 24 "$work/two-hours.wav" synth 7200 whitenoise vol 0.5
ls -l "$work/two-hours.wav" | awk '{ printf "input: %.2f GB\n", $5 / 1e9 }'
/usr/bin/time -f "render with --trim -3: %e s, peak resident memory %M KiB" "$render" "$work/two-hours.wav" "$work/out.wav" --trim -3 >/dev/null
/usr/bin/time -f "measure only:          %e s, peak resident memory %M KiB" "$render" "$work/two-hours.wav" >/dev/null
/usr/bin/time -f "--help (startup alone): peak resident memory %M KiB" "$render" --help >/dev/null
rm -f "$work"/*.wav

echo
echo "== dorvi-lv2-timer on the built LV2 (48 kHz stereo, blocks of 512, noise at -6 dBFS)"
timer=$root/build/default/bench/dorvi-lv2-timer
export LV2_PATH=$root/build/default/Dorvi_artefacts/RelWithDebInfo/LV2
uri=$(sed -n 's/^set (DORVI_LV2_URI "\(.*\)")$/\1/p' "$root/CMakeLists.txt")
for settings in "" "trim=6" "trim=-6 invR=1 balance=30"; do
    # shellcheck disable=SC2086
    "$timer" -q "$uri" $settings | grep RESULT
done
"$timer" -A trim=0:6 "$uri" | grep RESULT
for settings in "mono=1" "invL=1 balance=50" "trim=-6 invR=1"; do
    echo "matrix at $settings:"
    # shellcheck disable=SC2086
    "$timer" -q -s 1 -n 1 -M "$uri" $settings | grep -E "^\s+out[01] ="
done
"$timer" -R trim=0:6 "$uri"

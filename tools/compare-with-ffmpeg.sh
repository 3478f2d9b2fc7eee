#!/usr/bin/env bash
# Measures and normalises recorded music with dorvi-render and with ffmpeg (ebur128; loudnorm in
# its two-pass linear form) and prints the readings and the times. Installs ffmpeg; renders the
# test music into build/test-music if it is not there yet.
#   tools/compare-with-ffmpeg.sh [MUSIC_DIR] [TARGET_LUFS]
set -euo pipefail
cd "$(dirname "$0")/.."

music=${1:-build/test-music}
target=${2:--16}
render=build/install/render/dorvi-render
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
tools/setup-deps.sh
$sudo apt-get install -y -qq --no-install-recommends ffmpeg bc python3 time >/dev/null
cmake --preset install >/dev/null
cmake --build --preset install --target dorvi-render >/dev/null
[ -f "$music/SHA256SUMS" ] || tools/test-music/make-test-music.sh "$music"

# Wall-clock seconds of a command, its output discarded: the best of five runs.
seconds() {
    local best=999 start end t
    for _ in 1 2 3 4 5; do
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s.%N)
        t=$(echo "$end - $start" | bc -l)
        best=$(echo "if ($t < $best) $t else $best" | bc -l)
    done
    printf "%.3f" "$best"
}

ffmpeg_integrated() {
    ffmpeg -hide_banner -nostats -i "$1" -af ebur128 -f null - 2>&1 | awk '/Summary/ {s=1} s && /I:/ {print $2; exit}'
}

dorvi_integrated() {
    "$render" "$1" --json | python3 -c 'import json,sys; print("%.2f" % json.load(sys.stdin)["loudness"]["integratedLufs"])'
}

# loudnorm's second pass with the first pass's measurements, linear gain only.
loudnorm_two_pass() {
    local in=$1 out=$2 m
    m=$(ffmpeg -hide_banner -nostats -i "$in" -af "loudnorm=I=$target:TP=-1:LRA=20:print_format=json" -f null - 2>&1 |
        python3 -c 'import sys,json; t=sys.stdin.read(); d=json.loads(t[t.rindex("{"):]); print(":".join(["measured_I="+d["input_i"],"measured_TP="+d["input_tp"],"measured_LRA="+d["input_lra"],"measured_thresh="+d["input_thresh"],"offset="+d["target_offset"]]))')
    ffmpeg -hide_banner -nostats -y -i "$in" -af "loudnorm=I=$target:TP=-1:LRA=20:$m:linear=true" -ar 48000 "$out"
}

printf "%-38s %8s %9s %8s %9s %10s %11s %7s %9s %10s\n" file "dorvi I" "ffmpeg I" "dorvi s" "ffmpeg s" "norm dorvi" "norm ffmpeg" "speedup" "out dorvi" "out ffmpeg"
for f in "$music"/*.wav; do
    name=$(basename "$f")
    di=$(dorvi_integrated "$f")
    fi=$(ffmpeg_integrated "$f")
    dm=$(seconds "$render" "$f")
    fm=$(seconds ffmpeg -hide_banner -nostats -i "$f" -af ebur128=peak=true -f null -)
    dn=$(seconds "$render" "$f" "$work/d-$name" --target-lufs "$target" --ceiling -1 --best-effort --force)
    fn=$(seconds loudnorm_two_pass "$f" "$work/f-$name")
    printf "%-38s %8s %9s %8s %9s %10s %11s %7s %9s %10s\n" "$name" "$di" "$fi" "$dm" "$fm" "$dn" "$fn" \
        "$(echo "$fn / $dn" | bc -l | xargs printf "%.1fx")" "$(dorvi_integrated "$work/d-$name")" "$(dorvi_integrated "$work/f-$name")"
done

echo
echo "batch of every file, normalised to $target LUFS (wall clock; CPU time over wall clock = cores used):"
mkdir -p "$work/batch"
/usr/bin/time -f "dorvi-render --out-dir: %e s, CPU %P" "$render" "$music"/*.wav --out-dir "$work/batch" --target-lufs "$target" --best-effort >/dev/null
/usr/bin/time -f "ffmpeg loudnorm one after another: %e s, CPU %P" bash -c "$(declare -f loudnorm_two_pass); target=$target; for f in \"$music\"/*.wav; do loudnorm_two_pass \"\$f\" \"$work/\$(basename \"\$f\")\" >/dev/null 2>&1; done"

#!/usr/bin/env bash
# Renders the recorded music the meter tests and benchmarks read, from Debian's packages:
# sampled instruments playing real arrangements, where noise and sines would flatter a meter.
# Never committed: made where it is needed, the same bytes each time for the same packages.
#
#   tools/test-music/make-test-music.sh [OUTDIR]     (default: build/test-music)
#
# Writes three 48 kHz stereo 24-bit WAV files, README.txt (sources and licences) and SHA256SUMS,
# which is written last: its presence says the set is complete.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-$root/build/test-music}

"$root/tools/setup-deps.sh"

songs=/usr/share/hydrogen/data/demo_songs
midi=/usr/share/games/openttd/baseset/openmsx
soundfont=/usr/share/sounds/sf2/TimGM6mb.sf2

work=$(mktemp -d "${TMPDIR:-/tmp}/dorvi-test-music.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
rm -f "$out/SHA256SUMS"

# Plain 24-bit PCM (no extensible header) without dither, so that the bytes repeat exactly.
to_wav() { # in out [sox effects...]
    local in=$1 target=$2
    shift 2
    sox -D -V1 "$in" -t wavpcm -b 24 "$target" "$@"
}

# A MIDI file through FluidSynth on one core (its threads would change the rounding), as floats.
synthesise() { # midi out
    fluidsynth -q -n -i -a file -T wav -O float -r 48000 -g 0.3 -C 0 -o synth.cpu-cores=1 \
        -F "$2" "$soundfont" "$1" >"$work/fluidsynth.log" 2>&1 \
        && [ -s "$2" ] || { cat "$work/fluidsynth.log" >&2; echo "fluidsynth could not render $1" >&2; exit 1; }
}

# Drums: a sampled acoustic kit with velocity layers, peaks about 20 dB above the RMS. Hydrogen
# randomises timing and velocity unless told not to.
sed -e 's#<humanize_time>[^<]*</humanize_time>#<humanize_time>0</humanize_time>#' \
    -e 's#<humanize_velocity>[^<]*</humanize_velocity>#<humanize_velocity>0</humanize_velocity>#' \
    "$songs/GM_kit_demo1.h2song" >"$work/drums.h2song"
mkdir -p "$work/home"
# h2cli renders in about real time and complains about the sound servers it does not find.
HOME=$work/home timeout 600 h2cli -s "$work/drums.h2song" -o "$work/drums.wav" -r 48000 -b 24 >"$work/h2cli.log" 2>&1 \
    && [ -s "$work/drums.wav" ] || { cat "$work/h2cli.log" >&2; echo "h2cli could not render the drums" >&2; exit 1; }
to_wav "$work/drums.wav" "$out/drums.wav"

# An ensemble: basses, strings, brass, saxophone, piano and drums, building up over 36 s.
synthesise "$midi/busy_schedule.mid" "$work/ensemble.wav"
to_wav "$work/ensemble.wav" "$out/ensemble.wav" trim 4 36 fade h 0.01 36 0.5 gain -n -1

# Pads: organ, tremolo strings and harp with the percussion channel left out; two swells with
# a quieter passage between them.
python3 "$here/midi-without-drums.py" "$midi/harp_harmony.mid" "$work/pads.mid"
synthesise "$work/pads.mid" "$work/pads.wav"
to_wav "$work/pads.wav" "$out/pads.wav" trim 20 40 fade h 0.01 40 0.5 gain -n -1

cat >"$out/README.txt" <<'TEXT'
Recorded test music for DORVI's meter tests and benchmarks, rendered by
tools/test-music/make-test-music.sh from Debian packages (48 kHz, stereo, 24-bit WAV).

drums.wav     Hydrogen's demo song GM_kit_demo1 (GMRockKit, a sampled acoustic kit),
              humanising off, at the level Hydrogen renders it.
              Packages hydrogen and hydrogen-data (GPL-2+).
ensemble.wav  4-40 s of "Busy Schedule" from OpenMSX, played by FluidSynth with the
              TimGM6mb soundfont, peak -1 dBFS.
              Packages openttd-openmsx (GPL-2), timgm6mb-soundfont (GPL-2), fluidsynth.
pads.wav      20-60 s of "Harp Harmony" from OpenMSX without its percussion channel,
              played the same way, peak -1 dBFS.
TEXT

cd "$out"
files=(drums.wav ensemble.wav pads.wav)
sha256sum "${files[@]}" >SHA256SUMS.part
mv SHA256SUMS.part SHA256SUMS
for f in "${files[@]}"; do
    printf '%-13s %6.2f s  ' "$f" "$(soxi -D "$f")"
    sox "$f" -n stats 2>&1 | awk '/^Pk lev dB/ { printf "peak %s dBFS  ", $4 } /^RMS lev dB/ { printf "RMS %s dBFS\n", $4 }'
done

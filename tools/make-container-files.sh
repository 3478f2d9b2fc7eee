#!/usr/bin/env bash
# Writes audio files as other programs write them (sox, ffmpeg, flac and metaflac) into a folder,
# for the differential test of dorvi-render's readers against ffmpeg's and sox's: formats, sample
# rates, channel counts, extensible and RF64 headers, Broadcast Wave metadata, FLAC tags, seek
# tables and padding. The malformed files the test also uses are built by the test itself.
#
# Usage: tools/make-container-files.sh FOLDER
set -euo pipefail

out=${1:?usage: make-container-files.sh FOLDER}
mkdir -p "$out"
cd "$out"

# Half a second of a sine under noise: every bit of a sample varies.
signal=(synth 0.5 sine 997 synth 0.5 whitenoise mix vol 0.4)
ff=(ffmpeg -v error -nostdin -y -f lavfi -i "sine=frequency=997:duration=0.5,volume=0.4")

# sox: WAV, AIFF, AIFF-C and FLAC at the usual depths and rates, mono and stereo.
for rate in 8000 44100 48000 96000 192000; do
    for channels in 1 2; do
        for bits in 8 16 24 32; do
            sox -n -r "$rate" -c "$channels" -b "$bits" "sox-s$bits-${rate}-${channels}ch.wav" "${signal[@]}"
        done
        sox -n -r "$rate" -c "$channels" -b 32 -e floating-point "sox-f32-${rate}-${channels}ch.wav" "${signal[@]}"
    done
done
for bits in 8 16 24 32; do
    sox -n -r 48000 -c 2 -b "$bits" "sox-s$bits.aiff" "${signal[@]}"
done
sox -n -r 44100 -c 1 -b 16 "sox-s16-mono.aiff" "${signal[@]}"
sox -n -r 48000 -c 2 -b 32 -e floating-point -t aifc "sox-f32.aifc" "${signal[@]}"
for bits in 16 24; do
    sox -n -r 96000 -c 2 -b "$bits" "sox-$bits.flac" "${signal[@]}"
done
sox -n -r 48000 -c 1 -b 16 "sox-mono.flac" "${signal[@]}"

# ffmpeg: its own WAV writer (extensible above 16 bits), RF64, Broadcast Wave, AIFF and AIFF-C.
for codec in pcm_u8 pcm_s16le pcm_s24le pcm_s32le pcm_f32le; do
    "${ff[@]}" -ac 2 -ar 48000 -c:a "$codec" "ffmpeg-$codec.wav"
done
"${ff[@]}" -ac 2 -ar 48000 -c:a pcm_s24le -rf64 always "ffmpeg-rf64.wav"
"${ff[@]}" -ac 2 -ar 48000 -c:a pcm_s24le -write_bext 1 -metadata title=Take -metadata coding_history="A=PCM,F=48000,W=24,M=stereo,T=test" "ffmpeg-bext.wav"
"${ff[@]}" -ac 1 -ar 44100 -c:a pcm_s16le -metadata title=Take -metadata artist=Band "ffmpeg-list.wav"
for codec in pcm_s16be pcm_s24be pcm_s32be; do
    "${ff[@]}" -ac 2 -ar 48000 -c:a "$codec" "ffmpeg-$codec.aiff"
done
"${ff[@]}" -ac 2 -ar 48000 -c:a pcm_f32be -f aiff "ffmpeg-f32.aifc"
"${ff[@]}" -ac 2 -ar 48000 -c:a pcm_s16le -f aiff "ffmpeg-sowt.aifc"
"${ff[@]}" -ac 2 -ar 44100 -c:a flac -sample_fmt s16 "ffmpeg-16.flac"
"${ff[@]}" -ac 2 -ar 48000 -c:a flac -sample_fmt s32 -bits_per_raw_sample 24 "ffmpeg-24.flac"

# flac and metaflac: tags, a seek table, padding, ReplayGain, a stream without a length.
sox -n -r 48000 -c 2 -b 24 -t wavpcm source.wav "${signal[@]}"
flac --silent --force --tag=TITLE=Take --tag=ARTIST=Band --padding=8192 -o flac-tagged.flac source.wav
flac --silent --force --no-padding --no-seektable -o flac-bare.flac source.wav
flac --silent --force -o flac-replaygain.flac source.wav
metaflac --add-replay-gain flac-replaygain.flac
sox source.wav -t raw - | flac --silent --force-raw-format --endian=little --sign=signed --channels=2 --bps=24 \
    --sample-rate=48000 --stdout - 2>/dev/null > flac-stream.flac
rm source.wav

#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the install need, if any is missing.
set -euo pipefail

packages=(
    # compilers and build tools
    g++ cmake ninja-build pkg-config
    # JUCE from Debian, and what its modules link or include
    juce-modules-source lv2-dev
    libasound2-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev
    libfreetype-dev libfontconfig1-dev libgl-dev libpng-dev libjpeg-dev zlib1g-dev
    libflac-dev
    # tests, benchmarks (libebur128 is the true-peak meter they compare with), a display for the
    # editor, the LV2 command-line host tools, and sox to make the install's demonstration file
    libgtest-dev libbenchmark-dev libebur128-dev xvfb xauth x11-utils fonts-dejavu-core lilv-utils sox
    # real pointer and keys for the standalone application, and pictures of its window
    xdotool x11-apps
    # the real DAWs the plug-ins are tested in, and the window manager their windows need; Qtractor
    # and MusE run on a JACK server of their own (jackd2's dummy driver); Audacity is driven
    # through its scripting module (its package has it)
    ardour openbox qtractor muse jackd2 audacity
    # the fuzz targets (libFuzzer comes with clang's runtime)
    clang libclang-rt-14-dev
    # the formatting check
    clang-format
    # other programs' files and readers for dorvi-render's tests: ffmpeg writes Broadcast Wave
    # metadata, flac's metaflac tags FLAC files
    ffmpeg flac
    # the Debian package: its dependencies (dpkg-shlibdeps) and its check; man, which reads
    # dorvi-render's manual in the tests
    dpkg-dev lintian man-db
    # the recorded test music (tools/test-music): Hydrogen's drum kit, MIDI arrangements played
    # by FluidSynth with a sampled soundfont
    hydrogen hydrogen-data fluidsynth openttd-openmsx timgm6mb-soundfont python3
    # the LV2 timing host of the benchmarks (bench/lv2-timer)
    liblilv-dev libsndfile1-dev
)

missing=()
for p in "${packages[@]}"; do
    [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

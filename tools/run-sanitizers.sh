#!/usr/bin/env bash
# The sanitizer runs: the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer, the
# concurrency stress test under ThreadSanitizer, and every fuzz target for a bounded time on its
# committed corpus (DORVI_FUZZ_SECONDS each, 30 by default).
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup-deps.sh
fuzz_seconds=${DORVI_FUZZ_SECONDS:-30}

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: the whole suite"
cmake --preset asan >/dev/null
cmake --build --preset asan
tools/with-display.sh ctest --preset asan --timeout 900

echo "== ThreadSanitizer: concurrency stress"
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target dorvi_stress_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/stress/tsan.supp" \
DORVI_STRESS_SECONDS=${DORVI_STRESS_SECONDS:-10} \
    tools/with-display.sh build/tsan/tests/dorvi_stress_tests

echo "== libFuzzer: ${fuzz_seconds} s per target"
cmake --preset fuzz >/dev/null
targets=(StateChunk SettingsFile ValueBox EmbedMessage AudioFile)
# Inputs long enough for what each target's seeds hold: the settings reader looks at the first
# 64 KiB, and deep nesting needs most of them; an audio file reaches the cap on its chunks of
# metadata (4096 headers of 8 bytes) within 40 000 bytes.
declare -A max_len=([SettingsFile]=70000 [AudioFile]=40000)
cmake --build --preset fuzz --target "${targets[@]/#/dorvi_fuzz_}"
for target in "${targets[@]}"; do
    corpus="tests/fuzz/corpus/$(echo "$target" | tr '[:upper:]' '[:lower:]' | sed 's/chunk$//; s/file$//; s/message$//')"
    work="build/fuzz/corpus-$target"
    mkdir -p "$work"
    tools/with-display.sh "build/fuzz/tests/fuzz/dorvi_fuzz_$target" -max_total_time="$fuzz_seconds" \
        ${max_len[$target]:+-max_len=${max_len[$target]}} -seed=1 -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 "$work" "$corpus"
done

/*
 * Times the signal core's pieces alone on seeded white noise: the stereo gain stage in four
 * settings and the true-peak detector on each of its code paths, for blocks of 64 and 512 frames.
 * Each benchmark builds its input once, outside the timed loop, and reports frames processed so
 * that rates compare across block lengths.
 */
#include "dsp/ExactlyEqual.h"
#include "dsp/Gain.h"
#include "dsp/TruePeak.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
// Seed 1 makes every call with the same n return the same samples, uniform in [-0.5, 0.5), so l
// and r in gainStereo start as identical copies.
std::vector<float> noise (size_t n)
{
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> x (n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

enum class Setting
{
    neutral,
    trimmed, // a diagonal matrix
    mono, // every entry in use
    fading
};

void gainStereo (benchmark::State& state, Setting setting)
{
    const auto n = static_cast<int> (state.range (0));
    auto l = noise (static_cast<size_t> (n)), r = noise (static_cast<size_t> (n));
    dorvi::Gain gain;
    gain.prepare (48000.0, 2);
    gain.setTrimDb (setting == Setting::neutral ? 0.0f : -3.0f);
    gain.setMono (setting == Setting::mono || setting == Setting::fading);
    // Only fading uses this; it holds exactly 0 or -3, so the exact comparison below is enough to
    // tell the two apart.
    float trim = 0.0f;

    for (auto _ : state)
    {
        // Starting from 0, the first block sets -3 dB, the next 0 dB, and so on, so a new target
        // arrives before every block.
        if (setting == Setting::fading)
            gain.setTrimDb (trim = dorvi::exactlyEqual (trim, 0.0f) ? -3.0f : 0.0f); // every block restarts the fade

        // The same two buffers go back in every iteration; DoNotOptimize keeps the writes to them
        // from being dropped.
        gain.process (l.data(), r.data(), n);
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
    }

    state.SetItemsProcessed (state.iterations() * n);
}

void truePeak (benchmark::State& state, dorvi::TruePeak::Path path)
{
    // Skips before any setup, so a path the processor cannot run reports an error instead of a
    // time.
    if (! dorvi::TruePeak::isAvailable (path))
    {
        state.SkipWithError ("this processor lacks the instructions");
        return;
    }

    const auto n = static_cast<int> (state.range (0));
    const auto x = noise (static_cast<size_t> (n));
    dorvi::TruePeak detector;

    // One detector and one block are reused for every iteration.
    for (auto _ : state)
        benchmark::DoNotOptimize (detector.processWith (path, x.data(), n));

    state.SetItemsProcessed (state.iterations() * n);
}
} // namespace

// trimmedMono and fading both switch mono on; fading also keeps restarting the trim change.
BENCHMARK_CAPTURE (gainStereo, neutral, Setting::neutral)->Arg (64)->Arg (512);
BENCHMARK_CAPTURE (gainStereo, trimmed, Setting::trimmed)->Arg (64)->Arg (512);
BENCHMARK_CAPTURE (gainStereo, trimmedMono, Setting::mono)->Arg (64)->Arg (512);
BENCHMARK_CAPTURE (gainStereo, fading, Setting::fading)->Arg (64)->Arg (512);
BENCHMARK_CAPTURE (truePeak, reference, dorvi::TruePeak::Path::reference)->Arg (64)->Arg (512);
BENCHMARK_CAPTURE (truePeak, avx2, dorvi::TruePeak::Path::avx2)->Arg (64)->Arg (512);
BENCHMARK_CAPTURE (truePeak, avx512, dorvi::TruePeak::Path::avx512)->Arg (64)->Arg (512);

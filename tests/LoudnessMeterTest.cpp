// The loudness meter of dorvi-render, fed directly: reading the short-term loudness only where it
// could be a new maximum finds exactly the maximum that reading it at every step finds.

#include "render/measure/LoudnessMeter.h"
#include "support/Music.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

namespace
{
/** Both meters fed the same stereo signal in host-sized blocks that end at the steps. */
std::pair<render::Loudness, render::Loudness> measureBoth (const std::vector<float>& left, const std::vector<float>& right,
                                                           double rate)
{
    render::LoudnessMeter pruned (2, rate, render::LoudnessMeter::Figures::all);
    render::LoudnessMeter everyStep (2, rate, render::LoudnessMeter::Figures::allWithCurve);

    const auto frames = static_cast<long long> (left.size());
    int step = 1;

    for (long long position = 0; position < frames;)
    {
        while (render::stepBoundary (step, rate) <= position)
            ++step;

        const auto n = static_cast<int> (std::min ({ 512LL, frames - position, render::stepBoundary (step, rate) - position }));
        const float* channels[] { left.data() + position, right.data() + position };
        pruned.add (channels, n);
        everyStep.add (channels, n);
        position += n;
    }

    pruned.finish();
    everyStep.finish();
    return { pruned.result(), everyStep.result() };
}

/** Steady noise: every step close to the largest so far. */
std::vector<float> steadyNoise (unsigned seed, int frames)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-0.25f, 0.25f);
    std::vector<float> x (static_cast<size_t> (frames));
    for (auto& v : x)
        v = noise (rng);
    return x;
}

/** Bursts over a quiet bed, each louder or softer than the last: maxima come and go. */
std::vector<float> bursts (unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<float> noise (0.0f, 1.0f);
    std::vector<float> x (48000 * 40);

    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto second = static_cast<int> (i / 48000);
        const float level = (second % 5 == 0) ? std::pow (10.0f, static_cast<float> ((second * 7) % 23 - 30) / 20.0f) : 0.003f;
        x[i] = level * noise (rng);
    }

    return x;
}
} // namespace

TEST (LoudnessMeter, MaximaAreTheOnesEveryStepWouldFind)
{
    struct Signal
    {
        std::string name;
        std::vector<float> left, right;
        double rate;
    };

    std::vector<Signal> signals {
        { "bursts", bursts (1), bursts (2), 48000.0 },
        { "steady noise", steadyNoise (1, 48000 * 20), steadyNoise (2, 48000 * 20), 48000.0 },
        { "steady noise at 44.1 kHz", steadyNoise (3, 44100 * 20), steadyNoise (4, 44100 * 20), 44100.0 },
        // libebur128's 100 ms window is not a step here: every step is read.
        { "steady noise at 11.025 kHz", steadyNoise (5, 11025 * 20), steadyNoise (6, 11025 * 20), 11025.0 },
    };

    for (const char* name : music::kFiles)
        if (auto left = music::channel (name, 0, 0.0, 60.0); ! left.empty())
            signals.push_back ({ name, left, music::channel (name, 1, 0.0, 60.0), 48000.0 });

    ASSERT_GT (signals.size(), 4u) << music::kMissing;

    for (const auto& s : signals)
    {
        const auto [pruned, everyStep] = measureBoth (s.left, s.right, s.rate);
        ASSERT_TRUE (everyStep.maxShortTermLufs.has_value()) << s.name;
        EXPECT_EQ (pruned.maxShortTermLufs, everyStep.maxShortTermLufs) << s.name;
        EXPECT_EQ (pruned.maxMomentaryLufs, everyStep.maxMomentaryLufs) << s.name;
        EXPECT_EQ (pruned.integratedLufs, everyStep.integratedLufs) << s.name;
        EXPECT_EQ (pruned.rangeLu, everyStep.rangeLu) << s.name;
    }
}

TEST (LoudnessMeter, RatesItCannotMeasureGiveNoValues)
{
    EXPECT_TRUE (render::LoudnessMeter::canMeasure (44100.0));

    for (const double rate : { 0.5, 8.0, 44100.5 })
    {
        render::LoudnessMeter meter (1, rate, render::LoudnessMeter::Figures::all);
        EXPECT_FALSE (meter.isMeasuring()) << rate;
        EXPECT_FALSE (render::LoudnessMeter::canMeasure (rate)) << rate;
        const std::vector<float> x (100, 0.5f);
        const float* channels[] { x.data() };
        meter.add (channels, 1);
        meter.finish();
        EXPECT_FALSE (meter.result().integratedLufs.has_value()) << rate;
    }
}

TEST (LoudnessMeter, MissingRecordedMusicIsReportedNotACrash)
{
    // The music tests say what is missing only if reading a missing file gives nothing.
    const auto* saved = std::getenv ("DORVI_MUSIC_DIR");
    const std::string previous = saved != nullptr ? saved : "";
    ::setenv ("DORVI_MUSIC_DIR", "/nonexistent/dorvi-music", 1);
    EXPECT_TRUE (music::channel (music::kFiles[0], 0, 0.0, 1.0).empty());

    if (saved != nullptr)
        ::setenv ("DORVI_MUSIC_DIR", previous.c_str(), 1);
    else
        ::unsetenv ("DORVI_MUSIC_DIR");
}

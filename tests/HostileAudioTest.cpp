/*
 * Feeds the processor noise salted with NaN, infinities and denormals across odd sample rates,
 * channel counts and block sizes. It checks that finite input samples stay finite on unmixed
 * channels and that the meters never read negative or non-finite. hostileInput builds each
 * channel's input, and expectMetersSane reads both meter pairs and the peak maximum after every
 * block.
 */
#include "support/ProcessorRunner.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
/** Input that is ordinary audio except for the listed non-finite and denormal samples. */
std::vector<float> hostileInput (size_t n, unsigned seed)
{
    auto x = signals::noise (n, 0.99f, seed);
    std::mt19937 rng (seed);
    const float specials[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 1.0e-40f, -1.0e-42f };
    // One replacement per 97 samples, so blocks shorter than 97 (0, 1, 7 and 64 here) stay plain
    // noise; block 333 gets 3 draws, and a position may be drawn twice.
    for (size_t i = 0; i < n / 97; ++i)
        x[rng() % n] = specials[rng() % std::size (specials)];
    return x;
}

void expectMetersSane (const DorviAudioProcessor& p, const char* where)
{
    for (int ch = 0; ch < 2; ++ch)
    {
        for (const auto* meter : { &p.editorPeak[ch], &p.embedPeak[ch] })
        {
            const float v = meter->load();
            EXPECT_TRUE (std::isfinite (v) && v >= 0.0f) << where << ": " << v;
        }
    }
    EXPECT_TRUE (std::isfinite (p.peakMax.load()) && p.peakMax.load() >= 0.0f) << where;
}
} // namespace

TEST (HostileAudio, AnyRateBlockSizeAndChannelCountKeepsFiniteAudioFinite)
{
    // Zero, NaN, negative and 1 Hz rates must be survived as well as real ones.
    const double rates[] { 0.0, std::nan (""), -44100.0, 1.0, 8000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0, 768000.0 };
    const int channelCounts[] { 0, 1, 2, 3, 8 };
    const int blockSizes[] { 0, 1, 7, 64, 333, 8192 };
    std::mt19937 rng (5);

    for (double rate : rates)
    {
        for (int busChannels : { 1, 2 })
        {
            // Each rate and bus layout gets a fresh processor, and +24 dB trim drives the noise
            // far past full scale.
            ProcessorRunner runner (busChannels, rate);
            auto& p = *runner.processor;
            ProcessorRunner::set (p.trimParam, 24.0f);
            ProcessorRunner::set (p.balanceParam, -20.0f);

            for (int round = 0; round < 12; ++round)
            {
                const int n = blockSizes[rng() % std::size (blockSizes)];
                // The buffer's channel count is drawn independently of the bus, so it can have
                // none, fewer or more channels than the bus.
                const int channels = channelCounts[rng() % std::size (channelCounts)];
                juce::AudioBuffer<float> buffer (channels, n);
                std::vector<std::vector<float>> inputs;

                for (int ch = 0; ch < channels; ++ch)
                {
                    inputs.push_back (hostileInput (static_cast<size_t> (n), static_cast<unsigned> (rng())));
                    // With zero frames there is nothing to copy.
                    if (n > 0)
                        buffer.copyFrom (ch, 0, inputs.back().data(), n);
                }

                // Settings change on the way, so fades run through the odd blocks too.
                if (round % 3 == 0)
                    ProcessorRunner::set (p.invRParam, static_cast<float> (round % 2));
                // Mono stays on from round 6, so the per-sample check below is skipped for rounds
                // 6 to 11.
                if (round == 6)
                    ProcessorRunner::set (p.monoParam, 1.0f);

                runner.process (buffer);

                // Unmixed (mono off), a finite input sample gives a finite output sample.
                const bool mixed = p.monoParam->get();
                // Only the first two channels are compared; a mixed output sample depends on both
                // inputs, so a non-finite sample in one could reach the other.
                for (int ch = 0; ch < std::min (channels, 2) && ! mixed; ++ch)
                    for (int i = 0; i < n; ++i)
                    {
                        if (std::isfinite (inputs[static_cast<size_t> (ch)][static_cast<size_t> (i)]))
                        {
                            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)))
                                << "rate " << rate << ", " << channels << " channels, block " << n << ", channel " << ch
                                << ", sample " << i;
                        }
                    }

                expectMetersSane (p, "after a block");
            }
        }
    }
}

TEST (HostileAudio, MonoSumOfFiniteInputStaysFinite)
{
    // Plain noise has no non-finite samples, so every output sample of the mono sum must be
    // finite.
    ProcessorRunner runner;
    ProcessorRunner::set (runner.processor->monoParam, 1.0f);
    ProcessorRunner::set (runner.processor->trimParam, 24.0f);

    auto buffer = ProcessorRunner::buffer (2, signals::noise (4096, 1.0f, 8));
    runner.process (buffer);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    expectMetersSane (*runner.processor, "mono sum");
}

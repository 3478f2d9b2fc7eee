#include "support/ProcessorRunner.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    float truePeakOf (const std::vector<float>& x)
    {
        dorvi::TruePeak detector;
        return detector.process (x.data(), static_cast<int> (x.size()));
    }

    juce::AudioBuffer<float> twoChannels (const std::vector<float>& left, const std::vector<float>& right)
    {
        juce::AudioBuffer<float> b (2, static_cast<int> (left.size()));
        b.copyFrom (0, 0, left.data(), b.getNumSamples());
        b.copyFrom (1, 0, right.data(), b.getNumSamples());
        return b;
    }
} // namespace

TEST (MeterValues, StereoBlockRaisesEveryViewAndTheSharedMaximum)
{
    ProcessorRunner runner;
    auto& p = *runner.processor;
    // Both end in silence, so a silent block after them measures nothing.
    auto left = signals::noise (512, 0.5f, 1);
    auto right = signals::noise (512, 0.8f, 2);
    std::fill (left.end() - 16, left.end(), 0.0f);
    std::fill (right.end() - 16, right.end(), 0.0f);
    const float tpL = truePeakOf (left), tpR = truePeakOf (right);
    ASSERT_LT (tpL, tpR);

    auto buffer = twoChannels (left, right);
    runner.process (buffer);

    EXPECT_EQ (p.editorPeak[0].load(), tpL);
    EXPECT_EQ (p.editorPeak[1].load(), tpR);
    EXPECT_EQ (p.embedPeak[0].load(), tpL);
    EXPECT_EQ (p.embedPeak[1].load(), tpR);
    EXPECT_EQ (p.peakMax.load(), tpR);

    // The editor takes its left peak; the embedded view's copy is untouched.
    EXPECT_EQ (p.editorPeak[0].exchange (0.0f), tpL);
    auto silence = twoChannels (signals::constant (512, 0.0f), signals::constant (512, 0.0f));
    runner.process (silence);
    EXPECT_EQ (p.editorPeak[0].load(), 0.0f);
    EXPECT_EQ (p.embedPeak[0].load(), tpL);
    EXPECT_EQ (p.peakMax.load(), tpR);
}

TEST (MeterValues, MonoLayoutMeasuresChannelZeroOnly)
{
    ProcessorRunner runner (1);
    auto& p = *runner.processor;
    p.editorPeak[1].store (0.125f);

    const auto x = signals::noise (256, 0.3f);
    auto buffer = ProcessorRunner::buffer (1, x);
    runner.process (buffer);

    EXPECT_EQ (p.editorPeak[0].load(), truePeakOf (x));
    EXPECT_EQ (p.editorPeak[1].load(), 0.125f);
    EXPECT_EQ (p.embedPeak[1].load(), 0.0f);
    EXPECT_EQ (p.peakMax.load(), truePeakOf (x));
}

TEST (MeterValues, ResetMaximumFollowsTheNextBlockAndSurvivesPrepare)
{
    ProcessorRunner runner;
    auto& p = *runner.processor;

    auto loud = ProcessorRunner::buffer (2, signals::noise (256, 0.9f));
    runner.process (loud);
    const float loudPeak = p.peakMax.load();

    p.prepareToPlay (96000.0, 128);
    EXPECT_EQ (p.peakMax.load(), loudPeak);

    p.peakMax.store (0.0f);
    const auto quiet = signals::noise (256, 0.2f, 5);
    auto buffer = ProcessorRunner::buffer (2, quiet);
    runner.process (buffer);
    EXPECT_EQ (p.peakMax.load(), truePeakOf (quiet));
    EXPECT_LT (p.peakMax.load(), loudPeak);
}

TEST (MeterValues, ThirdChannelIsNotMeasured)
{
    ProcessorRunner runner;
    auto buffer = ProcessorRunner::buffer (3, signals::constant (64, 0.0f));
    buffer.setSample (2, 10, 0.9f);
    runner.process (buffer);
    EXPECT_EQ (runner.processor->peakMax.load(), 0.0f);
}

TEST (MeterValues, NonFiniteOutputShowsAsAHugeFiniteOver)
{
    ProcessorRunner runner;
    auto buffer = ProcessorRunner::buffer (2, signals::constant (64, 0.0f));
    buffer.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
    runner.process (buffer);
    EXPECT_EQ (runner.processor->editorPeak[0].load(), 972168.0f);
    EXPECT_EQ (runner.processor->editorPeak[1].load(), 0.0f);
}

TEST (MeterValues, EmptyBlockChangesNoValue)
{
    ProcessorRunner runner;
    auto& p = *runner.processor;
    const float held[] { 0.25f, 0.5f, 0.125f, 0.75f, 0.875f };

    p.editorPeak[0].store (held[0]);
    p.editorPeak[1].store (held[1]);
    p.embedPeak[0].store (held[2]);
    p.embedPeak[1].store (held[3]);
    p.peakMax.store (held[4]);

    juce::AudioBuffer<float> empty (2, 0);
    runner.process (empty);

    EXPECT_EQ (p.editorPeak[0].load(), held[0]);
    EXPECT_EQ (p.editorPeak[1].load(), held[1]);
    EXPECT_EQ (p.embedPeak[0].load(), held[2]);
    EXPECT_EQ (p.embedPeak[1].load(), held[3]);
    EXPECT_EQ (p.peakMax.load(), held[4]);
}

/*
 * Drives DORVI's processor directly through ProcessorRunner, with no host: what it answers to host
 * queries, which bus layouts it accepts, and what each processed block does to its samples. Inputs
 * come from the signals helpers, and outputs are compared exactly (sameBits or EXPECT_EQ on
 * floats), so a neutral pass must keep every bit and a settled gain must land on the exact float
 * of its decibel value. Parameters are changed between process calls with ProcessorRunner::set,
 * and the tests trace where the fade that follows a change begins and ends. The SSE-only tests
 * check flush-to-zero inside a block and that the caller's MXCSR comes back unchanged.
 */
#include "support/ProcessorRunner.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace
{
// +6 dB as a float gain, 10^(6/20) ≈ 1.9953; tests compare settled samples with EXPECT_EQ, so the
// processor must reach exactly this float.
const float kPlus6 = static_cast<float> (std::pow (10.0, 6.0 / 20.0));
}

TEST (AudioPath, HostQueriesAnswerAsAPlainEffect)
{
    ProcessorRunner runner;
    auto& p = *runner.processor;

    EXPECT_EQ (p.getName(), "DORVI");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_EQ (p.getBypassParameter(), nullptr);
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
}

TEST (AudioPath, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;

    struct Case
    {
        Set in, out;
        bool accepted;
    };

    // clang-format off
    const Case cases[] {
        { Set::mono(), Set::mono(), true },          { Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },       { Set::mono(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), false }, { Set::createLCR(), Set::createLCR(), false },
        { Set::disabled(), Set::disabled(), false }, { Set::disabled(), Set::stereo(), false },
        { Set::discreteChannels (2), Set::discreteChannels (2), false },
    };
    // clang-format on

    ProcessorRunner runner;

    for (const auto& c : cases)
    {
        // A single input and a single output bus per case, so each row checks one pairing of
        // channel sets.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (runner.processor->checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (AudioPath, DefaultStereoBlockIsBitExact)
{
    ProcessorRunner runner;
    // Compared bit for bit below, so the default settings must return every sample exactly as it
    // came in, not merely close to it.
    const auto input = signals::awkward (1024);
    auto buffer = ProcessorRunner::buffer (2, input);

    runner.process (buffer);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_TRUE (signals::sameBits (buffer.getReadPointer (ch), input.data(), input.size())) << "channel " << ch;
}

TEST (AudioPath, ParameterChangeFadesInFromTheNextBlock)
{
    ProcessorRunner runner;
    // This block is played first so the trim change counts as a change while playing; the first
    // block after a prepare takes new settings at once, without a fade.
    auto playing = ProcessorRunner::buffer (2, signals::constant (64, 1.0f));
    runner.process (playing);
    ProcessorRunner::set (runner.processor->trimParam, 6.0f);

    auto buffer = ProcessorRunner::buffer (2, signals::constant (1024, 1.0f));
    runner.process (buffer);

    EXPECT_GT (buffer.getSample (0, 0), 1.0f);
    // The fade lasts 960 samples at the runner's rate (frames 0 to 959): frame 958 is still short
    // of the target and frame 959 lands on it exactly.
    EXPECT_LT (buffer.getSample (0, 958), kPlus6);
    EXPECT_EQ (buffer.getSample (0, 959), kPlus6);
    EXPECT_EQ (buffer.getSample (1, 1023), kPlus6);
}

// Nothing played before the first block after a prepare: it starts at the parameters as they are,
// whether they were set before the prepare or after it (an LV2 host sets its ports then).
TEST (AudioPath, TheFirstBlockAfterPrepareStartsAtTheParametersWithoutAFade)
{
    for (const bool setBeforePrepare : { true, false })
    {
        SCOPED_TRACE (setBeforePrepare ? "set before prepareToPlay" : "set between prepareToPlay and the first block");
        ProcessorRunner runner;
        const auto set = [&runner] {
            ProcessorRunner::set (runner.processor->trimParam, 6.0f);
            ProcessorRunner::set (runner.processor->invRParam, 1.0f);
        };

        if (setBeforePrepare)
            set();
        runner.processor->prepareToPlay (44100.0, 256);
        if (! setBeforePrepare)
            set();

        auto buffer = ProcessorRunner::buffer (2, signals::constant (16, 1.0f));
        runner.process (buffer);
        EXPECT_EQ (buffer.getSample (0, 0), kPlus6);
        // The right channel's polarity is inverted as well, so both settings must already apply at
        // sample 0: +kPlus6 on the left and -kPlus6 on the right.
        EXPECT_EQ (buffer.getSample (1, 0), -kPlus6);
    }
}

TEST (AudioPath, MonoLayoutProcessesItsOnlyChannel)
{
    ProcessorRunner runner (1);
    EXPECT_EQ (runner.processor->getTotalNumInputChannels(), 1);
    ProcessorRunner::set (runner.processor->trimParam, 6.0f);
    ProcessorRunner::set (runner.processor->balanceParam, 100.0f); // no effect on a mono stage

    auto buffer = ProcessorRunner::buffer (1, signals::constant (2048, 0.5f));
    runner.process (buffer);
    // 10^0.3 is 10^(6/20): 0.5 × the +6 dB gain, worked out in double and rounded once. After 2048
    // samples the fade is long over.
    EXPECT_EQ (buffer.getSample (0, 2047), static_cast<float> (0.5 * std::pow (10.0, 0.3)));
}

TEST (AudioPath, ZeroChannelBufferIsLeftAlone)
{
    ProcessorRunner runner;
    juce::AudioBuffer<float> empty (0, 256);
    runner.process (empty);
    // With no channels nothing reaches the meter, so the peak stays at its starting zero.
    EXPECT_EQ (runner.processor->peakMax.load(), 0.0f);
}

TEST (AudioPath, ThreeChannelBufferProcessesOnlyTheFirstTwo)
{
    ProcessorRunner runner;
    ProcessorRunner::set (runner.processor->trimParam, -6.0f);

    const auto input = signals::awkward (2048);
    // Channels 0 and 1 hold 1.0 and settle at -6 dB; channel 2 holds the awkward signal and must
    // come back bit for bit untouched.
    auto buffer = ProcessorRunner::buffer (3, signals::constant (2048, 1.0f));
    buffer.copyFrom (2, 0, input.data(), 2048);
    runner.process (buffer);

    EXPECT_EQ (buffer.getSample (0, 2047), static_cast<float> (std::pow (10.0, -0.3)));
    EXPECT_EQ (buffer.getSample (1, 2047), static_cast<float> (std::pow (10.0, -0.3)));
    EXPECT_TRUE (signals::sameBits (buffer.getReadPointer (2), input.data(), input.size()));
}

TEST (AudioPath, OneChannelBufferOnAStereoInstanceIsProcessedSafely)
{
    // Before any prepare the stage is stereo; a host may still send a single channel.
    for (bool prepared : { false, true })
    {
        SCOPED_TRACE (prepared ? "prepared for stereo" : "never prepared");
        ProcessorRunner runner (2, 48000.0, prepared);
        auto playing = ProcessorRunner::buffer (2, signals::constant (64, 1.0f));
        runner.process (playing);
        ProcessorRunner::set (runner.processor->trimParam, 6.0f);

        auto mono = ProcessorRunner::buffer (1, signals::constant (480, 1.0f));
        runner.process (mono);
        // The 480-sample mono block covers half of the 960-sample fade, so a gain above 1.0 at its
        // last sample shows that the single channel was processed.
        EXPECT_GT (mono.getSample (0, 479), 1.0f);

        auto stereo = ProcessorRunner::buffer (2, signals::constant (1024, 1.0f));
        runner.process (stereo);

        // The fade went on through the mono block: it ends 480 samples into this one.
        EXPECT_LT (stereo.getSample (0, 478), kPlus6);
        // 480 samples faded in the mono block plus 480 here make 960, so frame 479 is the first to
        // sit at the full gain.
        EXPECT_EQ (stereo.getSample (0, 479), kPlus6);
        EXPECT_EQ (stereo.getSample (1, 479), kPlus6);
    }
}

#if defined(__SSE__)
TEST (AudioPath, DenormalsAreFlushedInsideTheBlock)
{
    // At -6 dB: a denormal input reads as zero, and a tiny normal input whose product would be
    // denormal comes out as zero. Without flush-to-zero both would leave a denormal behind.
    ProcessorRunner runner;
    ProcessorRunner::set (runner.processor->trimParam, -6.0f);
    runner.processor->prepareToPlay (48000.0, 512);

    // denorm_min × 1000 is still subnormal. `tiny` is the smallest normal float, and halving it at
    // -6 dB would give a subnormal.
    const float denormal = std::numeric_limits<float>::denorm_min() * 1000.0f;
    const float tiny = std::numeric_limits<float>::min();
    ASSERT_NE (std::fpclassify (denormal), FP_NORMAL);

    auto buffer = ProcessorRunner::buffer (2, { denormal, -denormal, tiny, -tiny, 1.0f });
    runner.process (buffer);

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (buffer.getSample (ch, i), 0.0f) << "channel " << ch << ", sample " << i;

        // 0.5011872 is the -6 dB gain, 10^(-6/20), applied to 1.0.
        EXPECT_FLOAT_EQ (buffer.getSample (ch, 4), 0.5011872f);
    }
}

TEST (AudioPath, LeavesTheCallersFloatingPointModeAsItWas)
{
    ProcessorRunner runner;
    // MXCSR holds the SSE rounding and flush-to-zero bits; reading it before and after a block
    // shows that any mode set during processing is put back.
    const auto before = _mm_getcsr();
    auto buffer = ProcessorRunner::buffer (2, signals::noise (64));
    runner.process (buffer);
    EXPECT_EQ (_mm_getcsr(), before);
}
#endif

// DORVI as Ardour's own engine renders it (ardour7-lua, headless, the dummy backend at 48 kHz in
// 1024-frame cycles): each format on a stereo track fed by sines computed from the transport's
// position (the same samples in every render), exported as 32-bit float WAV and compared sample
// for sample with the same session rendered without DORVI.

#include "support/ArdourRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
constexpr int kRate = 48000;
constexpr int kFade = 960; // DORVI's 20 ms crossfade at 48 kHz
const double kPlus6 = std::pow (10.0, 6.0 / 20.0);

ArdourRender makeRender()
{
    const juce::File vst3Binary (DORVI_VST3_BINARY);
    return ArdourRender (vst3Binary.getParentDirectory().getParentDirectory().getParentDirectory(), juce::File (DORVI_LV2_BUNDLE),
                         juce::File (DORVI_SOURCE_DIR "/tests/ardour/render.lua"));
}

/** Ardour's export of the session without DORVI. Its export path fails now and then on its own
    (a file cut short, a crash as the session closes): two renders must agree. */
std::unique_ptr<juce::AudioBuffer<float>> reference (ArdourRender& ardour)
{
    auto first = ardour.render ("none", false);
    for (int attempt = 0; attempt < 3 && first != nullptr; ++attempt)
    {
        auto second = ardour.render ("none", false);
        if (second == nullptr)
            break;

        bool same = true;
        for (int ch = 0; ch < 2 && same; ++ch)
            same = std::memcmp (first->getReadPointer (ch), second->getReadPointer (ch),
                                sizeof (float) * static_cast<size_t> (first->getNumSamples()))
                   == 0;
        if (same)
            return first;
        first = std::move (second);
    }
    return nullptr;
}

/** Whether `out` is `gain` × `ref` (to float rounding) on both channels over [from, to); where not,
    the first frame that is not. */
bool holds (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& ref, int from, int to, double gain, int& at)
{
    for (int f = from; f < to; ++f)
        for (int ch = 0; ch < 2; ++ch)
        {
            const double r = ref.getSample (ch, f);
            if (std::abs (out.getSample (ch, f) - gain * r) > 1e-7 + 1e-6 * std::abs (r))
            {
                at = f;
                return false;
            }
        }
    return true;
}
} // namespace

// At its neutral settings DORVI leaves Ardour's render bit for bit as it is, in both formats.
TEST (ArdourRender, NeutralIsBitExactInBothFormats)
{
    auto ardour = makeRender();
    ASSERT_TRUE (ardour.ready()) << ardour.failure();
    const auto ref = reference (ardour);
    ASSERT_NE (ref, nullptr) << "Ardour's render without DORVI failed: " << ardour.lastLog();

    for (const char* format : { "LV2", "VST3" })
    {
        const auto out = ardour.render (format, false);
        ASSERT_NE (out, nullptr) << format << ": " << ardour.lastLog();
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (out->getReadPointer (ch), ref->getReadPointer (ch),
                                    sizeof (float) * static_cast<size_t> (kRate * 3)),
                       0)
                << format << ", channel " << ch;
    }
}

// A trim step automated at 1 s (to +6 dB) and back at 2 s. Ardour passes a VST3 each point with
// its offset inside its 1024-frame cycle: its crossfades start on frames 48000 and 96000 (JUCE's
// wrapper alone started them at the cycles' first frames, 47104 and 95232). Ardour 7.3 splits an
// LV2's cycle at the step back but applies the step up from the next cycle (48128; seen the same
// for a step at 1.5 s): beyond that first cycle, the two formats' renders are the same.
TEST (ArdourRender, AutomatedTrimStepsStartOnTheirFrames)
{
    auto ardour = makeRender();
    ASSERT_TRUE (ardour.ready()) << ardour.failure();
    const auto ref = reference (ardour);
    ASSERT_NE (ref, nullptr) << "Ardour's render without DORVI failed: " << ardour.lastLog();

    const auto vst3 = ardour.render ("VST3", true);
    ASSERT_NE (vst3, nullptr) << ardour.lastLog();
    int at = -1;
    EXPECT_TRUE (holds (*vst3, *ref, 0, kRate, 1.0, at)) << "the VST3 left 0 dB before frame 48000, at " << at;
    EXPECT_TRUE (holds (*vst3, *ref, kRate + kFade, 2 * kRate, kPlus6, at)) << "the VST3 was not at +6 dB from 48960, at " << at;
    EXPECT_TRUE (holds (*vst3, *ref, 2 * kRate + kFade, 3 * kRate, 1.0, at))
        << "the VST3 was not back at 0 dB from 96960, at " << at;

    const auto lv2 = ardour.render ("LV2", true);
    ASSERT_NE (lv2, nullptr) << ardour.lastLog();
    const int upDone = kRate + 1024 + kFade;
    EXPECT_TRUE (holds (*lv2, *ref, 0, kRate, 1.0, at)) << "the LV2 left 0 dB before frame 48000, at " << at;
    EXPECT_TRUE (holds (*lv2, *ref, upDone, 2 * kRate, kPlus6, at))
        << "the LV2 was not at +6 dB a cycle after the step, at " << at;
    EXPECT_TRUE (holds (*lv2, *ref, 2 * kRate + kFade, 3 * kRate, 1.0, at))
        << "the LV2 was not back at 0 dB from 96960, at " << at;
    EXPECT_TRUE (holds (*lv2, *vst3, upDone, 3 * kRate, 1.0, at))
        << "the formats differ after the first cycle of the step, at " << at;
}

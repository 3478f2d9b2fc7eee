// DORVI's LV2 in Audacity (Debian's 3.2, which has no VST3): found by Audacity's first scan, and
// applied to a selection through Audacity's scripting module, the export read back sample by
// sample. Debian's Audacity shows no plug-in's own X11 window (it points suil at an empty module
// folder), so DORVI's settings are Audacity's generic controls there.

#include "support/AudacitySession.h"
#include "support/FloatWav.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
constexpr int kLength = 48000;

// Audacity's names for DORVI's ports, every one given as its dialog keeps them.
AudacitySession::Settings dorviSettings (const char* trim, const char* invL, const char* invR, const char* mono,
                                         const char* balance)
{
    return { { "Trim", trim },       { "Polarity_L", invL }, { "Polarity_R", invR },  { "Mono", mono },
             { "Balance", balance }, { "Enabled", "1" },     { "Free_Wheeling", "0" } };
}
} // namespace

// The first scan registers DORVI as a working effect (it failed to instantiate when Audacity
// passed its block lengths as 8-byte integers), and DORVI applied to the whole of a stereo float
// recording gives exactly what its settings say: bit for bit at neutral, its trim, polarity,
// balance and mono sum from the first sample (the first 20 ms once faded in from the defaults).
TEST (Audacity, TheFirstScanAcceptsDorviAndItAppliesItsSettingsToASelection)
{
    AudacitySession audacity { juce::File (DORVI_LV2_BUNDLE) };
    ASSERT_TRUE (audacity.started()) << audacity.failure();

    const auto entry = audacity.registryEntry();
    EXPECT_EQ (entry.at ("Valid"), "1");
    EXPECT_EQ (entry.at ("Enabled"), "1");
    EXPECT_EQ (entry.at ("EffectType"), "Process");

    const auto folder = juce::File::createTempFile ("dorvi-audacity-audio");
    folder.createDirectory();
    const auto input = folder.getChildFile ("in.wav");
    const auto left = signals::noise (kLength, 0.25f, 3);
    const auto right = signals::noise (kLength, 0.25f, 4);
    ASSERT_TRUE (writeFloatWav (input, left, right));

    const double g = std::pow (10.0, 6.0 / 20.0);
    struct Case
    {
        const char* what;
        AudacitySession::Settings settings;
        std::function<std::pair<double, double> (double, double)> expected; // null: bit for bit
    };

    const Case cases[] {
        { "neutral", dorviSettings ("0", "0", "0", "0", "0"), nullptr },
        { "trim +6 dB, polarity L", dorviSettings ("6", "1", "0", "0", "0"),
          [g] (double l, double r) {
              return std::pair { -g * l, g * r };
          } },
        { "mono, polarity R, balance +50", dorviSettings ("0", "0", "1", "1", "50"),
          [] (double l, double r) {
              return std::pair { 0.25 * (l - r), 0.5 * (l - r) };
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto output = folder.getChildFile ("out.wav");
        output.deleteFile();
        const auto failure = audacity.render (c.settings, input, output);
        ASSERT_TRUE (failure.isEmpty()) << failure;

        double sampleRate = 0;
        const auto out = readWav (output, &sampleRate);
        ASSERT_NE (out, nullptr) << "Audacity's export cannot be read";
        ASSERT_EQ (out->getNumChannels(), 2);
        ASSERT_EQ (out->getNumSamples(), kLength);
        EXPECT_EQ (sampleRate, 48000.0);

        for (size_t i = 0; i < static_cast<size_t> (kLength); ++i)
        {
            const float outL = out->getSample (0, static_cast<int> (i)), outR = out->getSample (1, static_cast<int> (i));
            if (c.expected == nullptr)
            {
                ASSERT_TRUE (signals::sameBits (&outL, &left[i], 1) && signals::sameBits (&outR, &right[i], 1)) << "sample " << i;
                continue;
            }

            const auto [l, r] = c.expected (left[i], right[i]);
            ASSERT_NEAR (outL, l, 1e-6) << "left, sample " << i;
            ASSERT_NEAR (outR, r, 1e-6) << "right, sample " << i;
        }
    }

    folder.deleteRecursively();
}

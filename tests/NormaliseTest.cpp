// The decisions of dorvi-render's loudness normalisation, as functions of the measured figures:
// which trim, which limit decided, whether the target counts as reached, and when the command
// must refuse.

#include "render/Normalise.h"
#include "render/measure/InterSamplePeak.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace render;

namespace
{
// Turns a level in dBTP into a linear amplitude, 10^(dB/20): -10 gives about 0.316, and 0 gives
// exactly 1.0.
double linear (double dbtp) { return std::pow (10.0, dbtp / 20.0); }

/** A reading where the reference peak lies below the BS.1770-4 one, so that one decides. */
Peaks truePeak (double linearPeak) { return { 0.0, linearPeak, 0.0 }; }

const juce::File kInput { "/music/mix.wav" };
} // namespace

// Each row gives input loudness, true peak, target and ceiling, then what chooseTrim must return.
// The wanted trim is target minus loudness, -16 - (-20) = +4. A peak of -4.97 allows -1 - (-4.97)
// = 3.97, so the ceiling decides, yet the 0.03 LU miss counts as reached. A peak of -3 allows only
// 2, leaving the target 2 LU short. A peak of exactly -5 allows 4 as well, and loudness is named.
// Wanted trims of +34 and -30 are cut to +24 and -24.
TEST (Normalise, ChoosesTheTrimAndSaysWhichLimitDecided)
{
    using Limit = Normalisation::Limit;
    constexpr double kNoLoudness = std::numeric_limits<double>::quiet_NaN();

    // An input of -20.004 LUFS asks for 4.004 dB and gets the nearest step, 4.00.
    struct Case
    {
        const char* name;
        double inputLufs, inputTruePeakDbtp, target, ceiling;
        double trim;
        Limit decidedBy;
        // With a -30 ceiling, the lowest trim, -24, puts a +3.85 peak at -20.15, so no trim holds
        // it. A -6 peak lands at exactly -30 and holds.
        bool reached, holdsCeiling;
    };

    // clang-format off
    const Case cases[] {
        { "loudness decides",                     -20.0,   -10.0,  -16.0, -1.0,   4.00, Limit::loudness,   true,  true  },
        { "nearest step of the wanted trim",      -20.004, -10.0,  -16.0, -1.0,   4.00, Limit::loudness,   true,  true  },
        { "ceiling decides, target within 0.05",  -20.0,   -4.97,  -16.0, -1.0,   3.97, Limit::ceiling,    true,  true  },
        { "ceiling decides, target missed",       -20.0,   -3.0,   -16.0, -1.0,   2.00, Limit::ceiling,    false, true  },
        { "ceiling exactly at the peak",          -20.0,   -5.0,   -16.0, -1.0,   4.00, Limit::loudness,   true,  true  },
        { "target above the trim's range",        -50.0,   -40.0,  -16.0, -1.0,  24.00, Limit::range,      false, true  },
        { "target below the trim's range",        -10.0,   -20.0,  -40.0, -1.0, -24.00, Limit::range,      false, true  },
        { "no trim holds the ceiling",             -7.0,     3.85, -23.0, -30.0, -24.00, Limit::ceiling,   false, false },
        { "the lowest trim just holds it",         -7.0,    -6.0,  -23.0, -30.0, -24.00, Limit::ceiling,   false, true  },
        { "silence has no loudness",        kNoLoudness,   -90.0,  -16.0, -1.0,   0.00, Limit::noLoudness, false, true  },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        // A NaN in the table marks an input with no measured loudness and is passed on as an empty
        // optional; the trim then stays at 0.
        const auto inputLufs = std::isnan (c.inputLufs) ? std::optional<double>() : std::optional<double> (c.inputLufs);
        // Only the ceiling is given in braces, so the meter it is held under keeps its default.
        const auto choice = chooseTrim (c.target, { c.ceiling }, inputLufs, truePeak (linear (c.inputTruePeakDbtp)));
        EXPECT_NEAR (choice.trimDb, c.trim, 1.0e-9) << c.name;
        EXPECT_EQ (choice.normalisation.decidedBy, c.decidedBy) << c.name << ": " << limitName (choice.normalisation.decidedBy);
        EXPECT_EQ (choice.normalisation.reached, c.reached) << c.name;
        EXPECT_EQ (choice.holdsCeiling, c.holdsCeiling) << c.name;
    }

    // A sample that is not finite has a true peak no trim can hold.
    EXPECT_FALSE (chooseTrim (-16.0, { -1.0 }, -20.0, truePeak (HUGE_VAL)).holdsCeiling);
}

// The trim is chosen once: +4 dB under a 0 dBTP ceiling. finalNormalisation then judges only what
// the output measured. Within 0.05 LU of -16 counts as reached: -16.04 does, -16.06 does not. A
// linear true peak of 1.0, exactly 0 dBTP, holds the ceiling, while 1.0 + 1e-9 breaks it.
TEST (Normalise, TheMeasuredOutputDecidesWhetherTheTargetIsReached)
{
    const auto choice = chooseTrim (-16.0, { 0.0 }, -20.0, truePeak (linear (-10.0)));

    struct Case
    {
        const char* name;
        double outputLufs, outputTruePeak;
        bool reached;
    };

    const Case cases[] {
        { "on target", -16.0, 0.5, true },
        { "0.04 LU under", -16.04, 0.5, true },
        { "0.06 LU under", -16.06, 0.5, false },
        { "true peak exactly at the ceiling", -16.0, 1.0, true },
        { "true peak a hair above the ceiling", -16.0, 1.0 + 1.0e-9, false },
        { "a true peak that is not finite", -16.0, HUGE_VAL, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (finalNormalisation (choice, c.outputLufs, truePeak (c.outputTruePeak)).reached, c.reached) << c.name;

    EXPECT_FALSE (finalNormalisation (choice, std::nullopt, truePeak (0.5)).reached) << "no loudness measured";
}

TEST (Normalise, RefusesWhatMissesTheTargetUnlessAskedAndWhatBreaksTheCeilingAlways)
{
    // A peak of -10 with +4 dB lands at -6, inside -1. A peak of -3 allows only +2 and leaves the
    // target 2 LU short. The third input cannot get under -30 dBTP even at -24 dB.
    const auto reachable = chooseTrim (-16.0, { -1.0 }, -20.0, truePeak (linear (-10.0)));
    const auto shortOfTarget = chooseTrim (-16.0, { -1.0 }, -20.0, truePeak (linear (-3.0)));
    const auto outOfReach = chooseTrim (-23.0, { -30.0 }, -7.0, truePeak (linear (3.85)));

    struct Case
    {
        const char* name;
        const TrimChoice& choice;
        std::optional<Peaks> output; // none: before rendering, as predicted
        bool bestEffort;
        std::optional<const char*> refusal;
    };

    // Missing the target is refused unless bestEffort is set, but breaking the ceiling is refused
    // either way. In the last row, BS.1770-4 reads -1.2 while the reference reads -1.01; with its
    // bound added, that shows as -1.00 and is still above -1.0.
    const Case cases[] {
        { "target reached", reachable, std::nullopt, false, std::nullopt },
        { "target missed", shortOfTarget, std::nullopt, false, "add --best-effort" },
        { "target missed, best effort", shortOfTarget, std::nullopt, true, std::nullopt },
        { "no trim holds the ceiling", outOfReach, std::nullopt, false,
          "even at a trim of -24 dB the true peak would be -20.15 dBTP (BS.1770-4)" },
        { "no trim holds the ceiling, best effort", outOfReach, std::nullopt, true, "above the ceiling of -30.0 dBTP" },
        { "written output on target", reachable, truePeak (linear (-6.0)), false, std::nullopt },
        { "written output missed the target", shortOfTarget, truePeak (linear (-1.5)), false, "add --best-effort" },
        { "written output above the ceiling, best effort", shortOfTarget, truePeak (linear (-0.99)), true,
          "the output's true peak of -0.99 dBTP (BS.1770-4) is above the ceiling of -1.0 dBTP" },
        { "written output above the ceiling by the reference reading", shortOfTarget,
          Peaks { 0.0, linear (-1.2), linear (-1.01) }, true,
          "the output's true peak of -1.00 dBTP (reference) is above the ceiling of -1.0 dBTP" },
    };

    for (const auto& c : cases)
    {
        // For a written output, the loudness is -16 when the choice had reached the target and -17
        // otherwise. At 1 LU short, -17 is beyond the 0.05 LU tolerance, so the peak readings
        // decide the rest.
        const auto outcome = c.output ? finalNormalisation (c.choice, c.choice.normalisation.reached ? -16.0 : -17.0, *c.output)
                                      : c.choice.normalisation;
        const auto failure = refusal (kInput, c.choice, outcome, c.output, c.bestEffort);
        ASSERT_EQ (failure.has_value(), c.refusal.has_value()) << c.name << (failure ? ": " + failure->message : juce::String());

        if (failure)
        {
            EXPECT_EQ (failure->exitCode, 1) << c.name;
            EXPECT_TRUE (failure->message.contains (*c.refusal)) << c.name << ": " << failure->message;
            EXPECT_TRUE (failure->message.startsWith ("'/music/mix.wav': ")) << failure->message;
        }
    }
}

TEST (Normalise, TheCeilingHoldsUnderBothReadingsUnlessAskedForBs1770Alone)
{
    using Meter = Normalisation::Meter;
    constexpr double kBound = InterSamplePeak::kErrorBoundDb;

    struct Case
    {
        const char* name;
        double truePeakDbtp, referenceDbtp;
        Meter heldUnder;
        double trim;
        Meter reading;
    };

    // Input at -20 LUFS, target -16, ceiling -1: the loudness asks for +4 dB.
    // clang-format off
    const Case cases[] {
        { "the reference reads lower: BS.1770-4 decides",        -3.00, -3.10,          Meter::both,   2.00, Meter::bs1770 },
        { "the reference reads higher: it decides, with its bound", -3.00, -2.70,       Meter::both,   1.68, Meter::both   },
        { "the same, held under BS.1770-4 alone",                 -3.00, -2.70,          Meter::bs1770, 2.00, Meter::bs1770 },
        { "the reference more than its bound below: BS.1770-4",   -3.00, -3.001 - kBound, Meter::both,  2.00, Meter::bs1770 },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        const Peaks input { 0.0, linear (c.truePeakDbtp), linear (c.referenceDbtp) };
        const auto choice = chooseTrim (-16.0, { -1.0, c.heldUnder }, -20.0, input);
        EXPECT_NEAR (choice.trimDb, c.trim, 1.0e-9) << c.name;
        EXPECT_EQ (choice.normalisation.decidedBy, Normalisation::Limit::ceiling) << c.name;
        EXPECT_EQ (choice.normalisation.ceilingReading, c.reading) << c.name;
        EXPECT_STREQ (readingName (choice.normalisation.ceilingReading), c.reading == Meter::both ? "reference" : "BS.1770-4");
    }

    // A reference reading that is not finite holds nothing, whatever BS.1770-4 reads.
    EXPECT_FALSE (chooseTrim (-16.0, { -1.0 }, -20.0, Peaks { 0.0, 0.1, HUGE_VAL }).holdsCeiling);

    // The written output: the reference at -1.01 dBTP is within the ceiling only without its bound.
    const Peaks written { 0.0, linear (-1.2), linear (-1.01) };
    // Held under BS.1770-4 alone, the output's -1.2 dBTP is within -1 and the reference's -1.01
    // does not count, so the target is reached only then.
    for (const auto heldUnder : { Meter::both, Meter::bs1770 })
    {
        const auto choice = chooseTrim (-16.0, { -1.0, heldUnder }, -20.0, truePeak (linear (-10.0)));
        EXPECT_EQ (finalNormalisation (choice, -16.0, written).reached, heldUnder == Meter::bs1770);
    }
}

#include "dsp/TruePeak.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using dorvi::TruePeak;

namespace
{
    std::vector<float> impulse (size_t n, float value = 1.0f)
    {
        std::vector<float> x (n, 0.0f);
        x[0] = value;
        return x;
    }

    float peakOf (TruePeak& tp, const std::vector<float>& x) { return tp.process (x.data(), static_cast<int> (x.size())); }
} // namespace

TEST (TruePeak, KnownValuesAfterReset)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        const char* name;
        std::vector<float> input;
        float expected;
    };

    const Case cases[] {
        { "silence", std::vector<float> (64, 0.0f), 0.0f },
        { "impulse, 12 samples", impulse (12), 0.97216796875f },
        { "impulse, 5 samples", impulse (5), 0.2003173828125f },
        { "negative impulse", impulse (12, -1.0f), 0.97216796875f },
        { "step, 24 samples", signals::constant (24, 1.0f), 1.1158447265625f },
        { "NaN then zeros", impulse (12, nan), 972168.0f },
        { "infinity then zeros", impulse (12, inf), 972168.0f },
        { "minus infinity then zeros", impulse (12, -inf), 972168.0f },
    };

    for (const auto& c : cases)
    {
        TruePeak tp;
        EXPECT_EQ (peakOf (tp, c.input), c.expected) << c.name;
    }
}

TEST (TruePeak, LargestTapOfAShortImpulseShowsInTheNextBlock)
{
    TruePeak tp;
    EXPECT_EQ (peakOf (tp, impulse (5)), 0.2003173828125f);
    EXPECT_EQ (tp.process (nullptr, 0), 0.0f);
    EXPECT_EQ (tp.process (nullptr, -3), 0.0f);
    EXPECT_EQ (peakOf (tp, std::vector<float> (7, 0.0f)), 0.97216796875f);
}

TEST (TruePeak, ConstantInputSettlesOnThePhaseSums)
{
    TruePeak tp;
    peakOf (tp, signals::constant (100, 1.0f));
    // Phases 0 and 3 sum to 1.0015869140625, phases 1 and 2 to 0.9730224609375.
    EXPECT_EQ (peakOf (tp, signals::constant (10, 1.0f)), 1.0015869140625f);
}

TEST (TruePeak, FindsTheInterSamplePeakOfAQuarterRateSine)
{
    // Samples at 45°, 135°, 225°, 315°: the sample peak is 0.7071, the true peak about 1.
    std::vector<float> x;
    for (int i = 0; i < 64; ++i)
        x.push_back ((i / 2) % 2 == 0 ? 0.70710678f : -0.70710678f);

    TruePeak fromReset;
    EXPECT_NEAR (peakOf (fromReset, x), 1.00956, 1e-5);

    // Past the onset the filter's gain at a quarter of the rate alone remains.
    TruePeak settled;
    peakOf (settled, x);
    EXPECT_NEAR (peakOf (settled, x), 1.00516, 1e-5);
}

TEST (TruePeak, ResetForgetsTheHistory)
{
    TruePeak tp;
    peakOf (tp, signals::noise (100));
    tp.reset();
    EXPECT_EQ (peakOf (tp, std::vector<float> (12, 0.0f)), 0.0f);
    EXPECT_EQ (peakOf (tp, impulse (12)), 0.97216796875f);
}

TEST (TruePeak, BlockSplitsGiveTheSamePeaks)
{
    auto x = signals::noise (5000, 1.0f, 7);
    x[1234] = std::numeric_limits<float>::infinity();

    // One sample per block gives the peak of each sample's four interpolated values.
    TruePeak single;
    std::vector<float> perSample;
    for (float v : x)
        perSample.push_back (single.process (&v, 1));

    TruePeak whole;
    float overall = 0.0f;
    for (float p : perSample)
        overall = std::max (overall, p);
    EXPECT_EQ (peakOf (whole, x), overall);

    std::mt19937 rng (11);
    TruePeak split;
    for (size_t start = 0; start < x.size();)
    {
        const auto size = std::min<size_t> (std::uniform_int_distribution<size_t> (1, 700) (rng), x.size() - start);
        float expected = 0.0f;
        for (size_t i = start; i < start + size; ++i)
            expected = std::max (expected, perSample[i]);

        ASSERT_EQ (split.process (x.data() + start, static_cast<int> (size)), expected) << "block at " << start;
        start += size;
    }
}

TEST (TruePeak, CoefficientTableIsSymmetricAndExact)
{
    const auto* c = TruePeak::kCoeffs;

    for (int k = 0; k < 12; ++k)
    {
        EXPECT_EQ (c[36 + k], c[11 - k]) << "phase 3 mirrors phase 0 at " << k;
        EXPECT_EQ (c[24 + k], c[12 + 11 - k]) << "phase 2 mirrors phase 1 at " << k;
    }

    for (int i = 0; i < 48; ++i)
        EXPECT_EQ (std::ldexp (c[i], 13), std::round (std::ldexp (c[i], 13))) << "coefficient " << i;
}

/*
 * Tests the gain stage, which combines trim, per-channel polarity, mono sum and balance into a
 * four-entry matrix and crossfades from its current matrix to a new target after every change.
 * Each left output is entry 0 times left plus entry 1 times right, and each right output is entry
 * 2 times left plus entry 3 times right. The helpers below run constant input through a stage, or
 * rebuild a fade sample by sample from the stage's current matrix, target and remaining count, so
 * most checks compare floats exactly. The cases cover prepare's fallbacks, bit-exact neutral
 * passthrough, fade shape and restarts, settings a mono stage ignores, and non-finite samples.
 */
#include "dsp/Gain.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using dorvi::Gain;

namespace
{
// Runs `n` samples of constant input through the stage and returns both outputs.
struct Stereo
{
    // Output buffers, processed in place; with equal inputs of 1.0 each stereo output equals the
    // sum of its matrix row.
    std::vector<float> l, r;
};

// Both channels start as constants, so after a finished fade every sample shows the target gain
// times the input, e.g. 0.5 times the balance and trim factors.
Stereo run (Gain& g, size_t n, float lIn = 1.0f, float rIn = 1.0f)
{
    Stereo s { std::vector<float> (n, lIn), std::vector<float> (n, rIn) };
    g.process (s.l.data(), s.r.data(), static_cast<int> (n));
    return s;
}

// Decibels to a linear factor: 6 dB gives about 1.995 and -6 dB about 0.501.
double db (double d) { return std::pow (10.0, d / 20.0); }

/** What the stage must write during and after the crossfade it has just been given, computed
        as defined: the step from the matrix in use to the target over the fade's length, added
        once per sample, the exact target on the fade's last sample, each output the first
        product plus the second, in double, rounded to float. */
Stereo expectedFade (const Gain& g, const std::vector<float>& l, const std::vector<float>& r)
{
    // The state is read when this is called, so it has to run before the stage processes the same
    // samples.
    double m[4], step[4];
    const double* target = g.getTarget();
    int remaining = g.getRampRemaining();

    for (int i = 0; i < 4; ++i)
    {
        m[i] = g.getCurrent()[i];
        // When nothing remains the division yields no finite step, but then every sample takes the
        // branch that copies the target, so the step is never used.
        step[i] = (target[i] - m[i]) / static_cast<double> (remaining);
    }

    Stereo out { l, r };

    for (size_t n = 0; n < l.size(); ++n)
    {
        // The count drops before the step is added, so the sample that brings it to zero copies
        // the target instead of adding. With 3 remaining, samples 1 and 2 add the step and sample
        // 3 holds the exact target, so no rounding left over from the sum stays in the output.
        if (remaining > 0 && --remaining > 0)
            for (int i = 0; i < 4; ++i)
                m[i] += step[i];
        else
            std::copy (target, target + 4, m);

        const double x = l[n], y = r[n];

        // A mono stage uses entry 0 alone and leaves the right buffer as it was given.
        if (g.getNumChannels() == 1)
        {
            out.l[n] = static_cast<float> (m[0] * x);
            continue;
        }

        // Both products are summed in double from the unchanged inputs and rounded to float once
        // per output.
        out.l[n] = static_cast<float> (m[0] * x + m[1] * y);
        out.r[n] = static_cast<float> (m[2] * x + m[3] * y);
    }

    return out;
}
} // namespace

// The default stage and a prepared stereo stage must copy every awkward value bit for bit, and a
// prepared mono stage must do the same with no right buffer at all.
TEST (Gain, NeutralStageIsBitExactForEverySampleValue)
{
    const auto input = signals::awkward (4096);

    Gain fresh;
    Gain preparedMono;
    preparedMono.prepare (44100.0, 1);
    Gain preparedStereo;
    preparedStereo.prepare (96000.0, 2);

    // The fresh stage is left unprepared on purpose: its defaults must already be neutral.
    for (Gain* g : { &fresh, &preparedStereo })
    {
        auto l = input, r = input;
        g->process (l.data(), r.data(), static_cast<int> (l.size()));
        EXPECT_TRUE (signals::sameBits (l.data(), input.data(), input.size()));
        EXPECT_TRUE (signals::sameBits (r.data(), input.data(), input.size()));
    }

    auto mono = input;
    preparedMono.process (mono.data(), nullptr, static_cast<int> (mono.size()));
    EXPECT_TRUE (signals::sameBits (mono.data(), input.data(), input.size()));
}

// The cases show the fade length as the rate divided by 50, rounded to nearest with halves up, but
// never below one sample: 11025 gives 220.5 and so 221, 75 gives 2, and 25 or 1 give 1. Rates of
// zero, below zero or NaN fall back to 48000, and channel counts other than 1 or 2 fall back to 2.
TEST (Gain, PrepareTakesRateAndChannelsWithFallbacks)
{
    struct Case
    {
        double rate;
        int channels;
        double expectedRate;
        int expectedChannels;
        int fadeLength;
    };

    // clang-format off
    const Case cases[] {
        { 0.0, 2, 48000.0, 2, 960 },       { -1.0, 2, 48000.0, 2, 960 },
        { std::nan (""), 2, 48000.0, 2, 960 }, { 48000.0, 5, 48000.0, 2, 960 },
        { 48000.0, 0, 48000.0, 2, 960 },   { 48000.0, 8, 48000.0, 2, 960 },
        { 44100.0, 1, 44100.0, 1, 882 },   { 96000.0, 2, 96000.0, 2, 1920 },
        { 192000.0, 2, 192000.0, 2, 3840 }, { 22050.0, 2, 22050.0, 2, 441 },
        { 11025.0, 1, 11025.0, 1, 221 },   { 88200.0, 2, 88200.0, 2, 1764 },
        { 25.0, 2, 25.0, 2, 1 },           { 75.0, 2, 75.0, 2, 2 },
        { 1.0, 2, 1.0, 2, 1 },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "rate " << c.rate << ", channels " << c.channels);
        Gain g;
        g.prepare (c.rate, c.channels);
        EXPECT_EQ (g.getSampleRate(), c.expectedRate);
        EXPECT_EQ (g.getNumChannels(), c.expectedChannels);
        // Preparing sets the stage straight to its settings, with no fade running.
        EXPECT_EQ (g.getRampRemaining(), 0);

        // The first change after prepare starts a fade of exactly the case's length.
        g.setTrimDb (6.0f);
        EXPECT_EQ (g.getRampRemaining(), c.fadeLength);

        // The fade ends on its last sample exactly at the target, not one sample early or late.
        const auto out = run (g, static_cast<size_t> (c.fadeLength) + 4);
        const auto target = static_cast<float> (db (6.0));
        EXPECT_EQ (out.l[static_cast<size_t> (c.fadeLength) - 1], target);
        // A fade of one sample has no earlier sample to check; in every longer fade toward a gain
        // above 1, the sample before the last is still below the target.
        if (c.fadeLength >= 2)
        {
            EXPECT_LT (out.l[static_cast<size_t> (c.fadeLength) - 2], target);
        }
        EXPECT_EQ (out.l.back(), target);
    }
}

// At 44100 the fade lasts 882 samples, and 1-based sample k holds 1 plus k/882 of the way to the 6
// dB factor. Samples 1 to 881 are checked within float rounding, and from sample 882 on the output
// is exactly the target.
TEST (Gain, MonoCrossfadeIsLinearAndLandsExactlyOnTarget)
{
    Gain g;
    g.prepare (44100.0, 1);
    g.setTrimDb (6.0f);

    const double G = 1.9952623149688795;
    std::vector<float> x (2000, 1.0f);
    g.process (x.data(), nullptr, static_cast<int> (x.size()));

    for (int k = 1; k <= 881; ++k)
        ASSERT_NEAR (x[static_cast<size_t> (k - 1)], 1.0 + k * (G - 1.0) / 882.0, 1e-6) << "sample " << k;

    for (size_t i = 881; i < x.size(); ++i)
        ASSERT_EQ (x[i], static_cast<float> (G)) << "sample " << i + 1;

    EXPECT_EQ (g.getRampRemaining(), 0);
}

// Inverting the left side moves its gain linearly from +1 to -1 over the default 960 samples, so
// index 479, the midpoint, is silent; the right side is never touched.
TEST (Gain, PolarityChangeFadesThroughSilence)
{
    Gain g;
    g.setInvert (true, false);
    const auto out = run (g, 960);

    EXPECT_NEAR (out.l[479], 0.0f, 1e-9f);
    EXPECT_EQ (out.l[959], -1.0f);
    EXPECT_EQ (out.r[0], 1.0f);
    EXPECT_EQ (out.r[959], 1.0f);
}

// Halfway through a 960-sample fade toward 6 dB, the current gain sits half the way from 1. The
// second change restarts a full 960 samples from there, so its first sample is one 960th of the
// way from the halfway gain to -6 dB, and index 959 lands on -6 dB.
TEST (Gain, ChangeDuringFadeRestartsFullLengthFromWhereItWas)
{
    Gain g;
    g.setTrimDb (6.0f);
    const auto first = run (g, 480);
    const double halfway = g.getCurrent()[0];
    EXPECT_NEAR (halfway, 1.0 + 0.5 * (db (6.0) - 1.0), 1e-12);
    EXPECT_FLOAT_EQ (first.l.back(), static_cast<float> (halfway));

    g.setTrimDb (-6.0f);
    EXPECT_EQ (g.getRampRemaining(), 960);

    const auto second = run (g, 961);
    EXPECT_NEAR (second.l[0], halfway + (db (-6.0) - halfway) / 960.0, 1e-6);
    EXPECT_EQ (second.l[959], static_cast<float> (db (-6.0)));
    EXPECT_EQ (second.l[960], static_cast<float> (db (-6.0)));
}

// Each setter receives the value already stored, so none of them restarts the fade: 100 of its 960
// samples are done, 860 remain, and the current gain stays where it was.
TEST (Gain, SettingTheStoredValueLeavesARunningFadeAlone)
{
    Gain g;
    g.setTrimDb (6.0f);
    run (g, 100);
    const double before = g.getCurrent()[0];

    g.setTrimDb (6.0f);
    g.setInvert (false, false);
    g.setMono (false);
    g.setBalance (0.0f);
    EXPECT_EQ (g.getRampRemaining(), 860);
    EXPECT_EQ (g.getCurrent()[0], before);
}

// A count of zero or below leaves both samples, the pending 960-sample fade and the current gain
// of 1.0 all as they were.
TEST (Gain, ProcessWithNoSamplesChangesNothing)
{
    for (int count : { 0, -5 })
    {
        Gain g;
        g.setTrimDb (6.0f);
        float l = 0.25f, r = 0.5f;
        g.process (&l, &r, count);
        EXPECT_EQ (l, 0.25f);
        EXPECT_EQ (r, 0.5f);
        EXPECT_EQ (g.getRampRemaining(), 960);
        EXPECT_EQ (g.getCurrent()[0], 1.0);
    }
}

// Balance is clamped to -100..100. A positive value lowers the left side to 1 minus balance/100
// (50 gives 0.5), a negative one lowers the right side the same way (-25 gives 0.75), and the trim
// multiplies both sides. After 1000 samples the 960-sample fade is over, so the last samples show
// the target.
TEST (Gain, BalanceClampsAndLowersTheOppositeSide)
{
    struct Case
    {
        float requested, stored;
        double left, right;
    };

    const Case cases[] {
        { 150.0f, 100.0f, 0.0, 1.0 }, { -100.0f, -100.0f, 1.0, 0.0 }, { -1000.0f, -100.0f, 1.0, 0.0 },
        { 50.0f, 50.0f, 0.5, 1.0 },   { -25.0f, -25.0f, 1.0, 0.75 },  { 0.0f, 0.0f, 1.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "balance " << c.requested);

        for (float trim : { 0.0f, 6.0f })
        {
            Gain g;
            g.setTrimDb (trim);
            g.setBalance (c.requested);
            EXPECT_EQ (g.getBalance(), c.stored);

            const auto out = run (g, 1000, 0.5f, 0.5f);
            EXPECT_EQ (out.l.back(), static_cast<float> (c.left * db (trim) * 0.5));
            EXPECT_EQ (out.r.back(), static_cast<float> (c.right * db (trim) * 0.5));
        }
    }
}

// With mono on, both outputs become half the sum of the polarity-signed inputs, so inverting one
// side subtracts it instead of adding; only samples past the 960-sample fade are checked.
TEST (Gain, MonoSumAppliesPolarityBeforeSumming)
{
    struct Case
    {
        bool invL, invR;
        double sL, sR;
    };

    const Case cases[] { { false, false, 1, 1 }, { false, true, 1, -1 }, { true, false, -1, 1 }, { true, true, -1, -1 } };
    const auto l = signals::noise (2000, 0.9f, 3);
    const auto r = signals::noise (2000, 0.9f, 4);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "invert " << c.invL << c.invR);
        Gain g;
        g.setMono (true);
        g.setInvert (c.invL, c.invR);

        auto outL = l, outR = r;
        g.process (outL.data(), outR.data(), 2000);

        for (size_t i = 960; i < 2000; ++i)
        {
            const auto expected = static_cast<float> (0.5 * c.sL * l[i] + 0.5 * c.sR * r[i]);
            ASSERT_EQ (outL[i], expected) << i;
            ASSERT_EQ (outR[i], expected) << i;
        }
    }
}

// A mono stage treats mono sum, right polarity and balance as having no effect, so it stays
// neutral.
TEST (Gain, MonoStageIgnoresStereoOnlySettings)
{
    Gain g;
    g.prepare (48000.0, 1);
    g.setMono (true);
    g.setInvert (false, true);
    g.setBalance (50.0f);
    EXPECT_TRUE (g.isNeutral());

    const auto input = signals::awkward (3000);
    auto x = input;
    g.process (x.data(), nullptr, static_cast<int> (x.size()));

    // The changes started fades, but every fade sample uses the unchanged matrix entry 1.0.
    for (size_t i = 0; i < x.size(); ++i)
    {
        // Fade samples are compared by value, which NaN never satisfies, so NaN inputs are skipped
        // here; the second pass after the fade checks every bit.
        if (! std::isnan (input[i]))
        {
            ASSERT_EQ (x[i], input[i] * 1.0f) << i;
        }
    }

    x = input;
    g.process (x.data(), nullptr, static_cast<int> (x.size()));
    EXPECT_TRUE (signals::sameBits (x.data(), input.data(), input.size()));
}

// On a stereo stage any nonzero trim or balance, either polarity or mono makes the stage
// non-neutral. A mono stage ignores balance, right polarity and mono, but left polarity still
// counts. A NaN trim or balance is never neutral.
TEST (Gain, NeutralTestFollowsTheSettings)
{
    struct Case
    {
        int channels;
        float trim, balance;
        bool invL, invR, mono, neutral;
    };

    // clang-format off
    const Case cases[] {
        { 2, 0.0f, 0.0f, false, false, false, true },  { 2, 0.01f, 0.0f, false, false, false, false },
        { 2, 0.0f, 1.0f, false, false, false, false }, { 2, 0.0f, 0.0f, true, false, false, false },
        { 2, 0.0f, 0.0f, false, true, false, false },  { 2, 0.0f, 0.0f, false, false, true, false },
        { 1, 0.0f, 50.0f, false, true, true, true },   { 1, 0.0f, 0.0f, true, false, false, false },
        { 2, std::nanf (""), 0.0f, false, false, false, false },
        { 2, 0.0f, std::nanf (""), false, false, false, false },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        Gain g;
        g.prepare (48000.0, c.channels);
        g.setTrimDb (c.trim);
        g.setBalance (c.balance);
        g.setInvert (c.invL, c.invR);
        g.setMono (c.mono);
        EXPECT_EQ (g.isNeutral(), c.neutral) << "channels " << c.channels << " trim " << c.trim << " balance " << c.balance;
    }
}

// After the 2000 samples at -12 dB and the 960-sample fade back to 0 dB, the stage must be
// bit-exact again, not just close.
TEST (Gain, ReturnToNeutralIsBitExactAgainAfterTheFade)
{
    Gain g;
    g.setTrimDb (-12.0f);
    run (g, 2000);
    g.setTrimDb (0.0f);
    run (g, 960);

    const auto input = signals::awkward (512);
    auto l = input, r = input;
    g.process (l.data(), r.data(), 512);
    EXPECT_TRUE (signals::sameBits (l.data(), input.data(), input.size()));
    EXPECT_TRUE (signals::sameBits (r.data(), input.data(), input.size()));
}

TEST (Gain, StereoStageWithoutRightChannelProcessesLeftAndKeepsFading)
{
    // A host may hand a stereo instance a one-channel buffer for a while.
    const auto input = signals::noise (3000, 0.5f, 9);
    // The reference gets a silent right buffer where the other gets none, so both must match if a
    // missing right channel reads as silence.
    Gain withGap, reference;

    for (Gain* g : { &withGap, &reference })
    {
        g->setTrimDb (6.0f);
        g->setBalance (-30.0f);
    }

    auto gapL = input;
    withGap.process (gapL.data(), nullptr, 500);

    auto refL = input;
    std::vector<float> silence (3000, 0.0f);
    reference.process (refL.data(), silence.data(), 500);

    // Processing without a right buffer still advances the fade count.
    EXPECT_EQ (withGap.getRampRemaining(), reference.getRampRemaining());

    // Stereo buffers come back: both stages continue from the same point in the fade.
    auto gapR = input, refR = input;
    withGap.process (gapL.data() + 500, gapR.data() + 500, 2500);
    reference.process (refL.data() + 500, refR.data() + 500, 2500);

    // Left is compared over all 3000 samples, and right from sample 500 on, where both stages
    // first receive a right buffer.
    for (size_t i = 0; i < 3000; ++i)
        ASSERT_EQ (gapL[i], refL[i]) << i;

    EXPECT_TRUE (signals::sameBits (gapR.data() + 500, refR.data() + 500, 2500));
}

// Frame 0 carries the bad value on the right and frame 1 on the left. With mono off the cross
// entries are zero, yet a plain zero times infinity is NaN, so each finite side must come out
// untouched by its partner's bad value. The right side's factor is 1 minus 0.3 for a balance of
// -30.
TEST (Gain, NonFiniteSampleStaysOnItsOwnChannelUnlessMixed)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    for (float bad : { inf, -inf, nan })
    {
        Gain g;
        g.setTrimDb (-6.0f);
        g.setBalance (-30.0f);
        run (g, 1000);

        float l[] { 0.5f, bad }, r[] { bad, 0.25f };
        g.process (l, r, 2);
        EXPECT_EQ (l[0], static_cast<float> (db (-6.0) * 0.5)) << bad;
        EXPECT_EQ (r[1], static_cast<float> ((1.0 - 0.3) * db (-6.0) * 0.25)) << bad;

        // Summed to mono, the bad sample reaches both sides, as the sum says it must.
        g.setMono (true);
        run (g, 1000);
        float ml[] { 0.5f }, mr[] { bad };
        g.process (ml, mr, 1);
        EXPECT_FALSE (std::isfinite (ml[0])) << bad;
    }
}

// Each case settles one set of settings, makes one change, and compares every sample with the fade
// rebuilt from the stage's own state. The restarted variant changes the trim again at sample 500
// and rebuilds the remaining fade from the matrix reached there.
TEST (Gain, CrossfadesFollowTheExactAccumulationSampleForSample)
{
    struct Case
    {
        const char* name;
        int channels;
        // Captureless lambdas turn into these function pointers, so the case table needs no
        // captures.
        void (*before) (Gain&); // settings in force, fully faded in, before the change
        void (*change) (Gain&);
    };

    const Case cases[] {
        { "trim, stereo", 2, [] (Gain&) {}, [] (Gain& g) { g.setTrimDb (6.0f); } },
        { "trim, mono stage", 1, [] (Gain& g) { g.setTrimDb (-3.0f); }, [] (Gain& g) { g.setTrimDb (-17.25f); } },
        { "mono switch on", 2, [] (Gain& g) { g.setTrimDb (2.5f); }, [] (Gain& g) { g.setMono (true); } },
        { "balance under mono", 2,
          [] (Gain& g) {
              g.setMono (true);
              g.setInvert (false, true);
          },
          [] (Gain& g) { g.setBalance (40.0f); } },
        { "polarity and mono off at once", 2,
          [] (Gain& g) {
              g.setMono (true);
              g.setBalance (-25.0f);
          },
          [] (Gain& g) {
              g.setInvert (true, false);
              g.setMono (false);
          } },
    };

    const auto l = signals::noise (2100, 0.8f, 11), r = signals::noise (2100, 0.8f, 12);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Gain g;
        g.prepare (48000.0, c.channels);
        c.before (g);
        // 1000 samples outlast the 960-sample fade the before settings started, which the next
        // line asserts.
        run (g, 1000, 0.25f, -0.5f);
        ASSERT_EQ (g.getRampRemaining(), 0);

        c.change (g);
        ASSERT_EQ (g.getRampRemaining(), 960);

        // The same crossfade twice: in one block, and restarted halfway by a second change.
        for (const bool restart : { false, true })
        {
            // Copying the settled stage lets both variants start from the same matrix and
            // counters.
            Gain stage = g;
            Stereo got { l, r };
            Stereo want;

            if (! restart)
            {
                want = expectedFade (stage, l, r);
                stage.process (got.l.data(), got.r.data(), static_cast<int> (l.size()));
            }
            else
            {
                const std::vector<float> l1 (l.begin(), l.begin() + 500), r1 (r.begin(), r.begin() + 500);
                const std::vector<float> l2 (l.begin() + 500, l.end()), r2 (r.begin() + 500, r.end());
                const auto first = expectedFade (stage, l1, r1);
                stage.process (got.l.data(), got.r.data(), 500);
                // Adding 1 dB guarantees a value different from the stored one, so the change
                // really restarts the fade.
                stage.setTrimDb (stage.getTrimDb() + 1.0f);
                const auto second = expectedFade (stage, l2, r2);
                stage.process (got.l.data() + 500, got.r.data() + 500, static_cast<int> (l2.size()));

                want.l = first.l;
                want.l.insert (want.l.end(), second.l.begin(), second.l.end());
                want.r = first.r;
                want.r.insert (want.r.end(), second.r.begin(), second.r.end());
            }

            for (size_t n = 0; n < l.size(); ++n)
            {
                ASSERT_EQ (got.l[n], want.l[n]) << "left, sample " << n << (restart ? ", restarted" : "");
                ASSERT_EQ (got.r[n], want.r[n]) << "right, sample " << n << (restart ? ", restarted" : "");
            }
        }
    }
}

// 0.005 dB is below any 0.01 dB host step yet must still count, so only an exact 0 dB trim is
// neutral and the output moves to 0.5 times the tiny factor.
TEST (Gain, ATrimSmallerThanAHostStepIsStillATrim)
{
    // Hosts send 0.01 dB steps, but the stage is also used directly: only exactly 0 dB is neutral.
    Gain g;
    g.prepare (48000.0, 1);
    g.setTrimDb (0.005f);
    EXPECT_FALSE (g.isNeutral());

    std::vector<float> x (2000, 0.5f);
    g.process (x.data(), nullptr, static_cast<int> (x.size()));
    EXPECT_NE (x.back(), 0.5f);
    EXPECT_NEAR (x.back(), 0.5 * db (0.005), 1.0e-7);
}

/*
 * Tests dorvi::TruePeak, a detector that runs each sample through four phases of 12 coefficients
 * and keeps recent samples as history between calls. Each block returns the largest absolute
 * interpolated value. Known values come from impulses and constants traced through the coefficient
 * table. Other tests check block splitting, reset and non-finite input, and that the AVX2 and
 * AVX-512 paths match the reference's bits and the definition's doubles. The last ones check that
 * process picks the widest path this processor has, and that processAboveWith gives the exact peak
 * above a floor while updating history exactly as the reference does.
 */
#include "dsp/TruePeak.h"
#include "dsp/TruePeakKernels.h"
#include "support/Music.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using dorvi::TruePeak;

namespace
{
// A unit impulse by default; value sets the first sample and zeros follow.
std::vector<float> impulse (size_t n, float value = 1.0f)
{
    std::vector<float> x (n, 0.0f);
    x[0] = value;
    return x;
}

// Twelve samples whose signs match phase 0's taps: that phase sums the absolute taps.
std::vector<float> worstCaseOfPhaseZero (float magnitude)
{
    std::vector<float> x (TruePeak::kTaps);

    // Sample k back from the newest meets tap k of phase 0, so writing index 11 - k with the sign
    // of kCoeffs[k] makes every product positive once all twelve are in.
    for (int k = 0; k < TruePeak::kTaps; ++k)
        x[static_cast<size_t> (TruePeak::kTaps - 1 - k)] = TruePeak::kCoeffs[k] < 0.0 ? -magnitude : magnitude;

    return x;
}

// Feeds the whole vector as one block and returns that block's peak.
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

    // An impulse followed by 11 zeros meets every tap; the largest absolute tap is 0.97216796875,
    // which is 7964 / 8192. Five samples reach only the first taps and give 0.2003173828125.
    // Non-finite samples count as 1,000,000, as the kernel test widens them: 0.97216796875 × 1e6 =
    // 972167.96875, which rounds to 972168 as a float.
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
        // A fresh detector per case, so each starts from zero history.
        TruePeak tp;
        EXPECT_EQ (peakOf (tp, c.input), c.expected) << c.name;
    }
}

TEST (TruePeak, LargestTapOfAShortImpulseShowsInTheNextBlock)
{
    TruePeak tp;
    EXPECT_EQ (peakOf (tp, impulse (5)), 0.2003173828125f);
    // A null or negative count returns 0 and leaves the history as it was, since the next block
    // still finds the impulse.
    EXPECT_EQ (tp.process (nullptr, 0), 0.0f);
    EXPECT_EQ (tp.process (nullptr, -3), 0.0f);
    // Seven more zeros move the impulse through the older taps, where the largest one meets it.
    EXPECT_EQ (peakOf (tp, std::vector<float> (7, 0.0f)), 0.97216796875f);
}

TEST (TruePeak, ConstantInputSettlesOnThePhaseSums)
{
    TruePeak tp;
    // 100 ones fill the history, so the next block sees only settled phase sums.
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
    // From reset, the filter's onset adds to the peak, giving about 1.00956.
    EXPECT_NEAR (peakOf (fromReset, x), 1.00956, 1e-5);

    // Past the onset the filter's gain at a quarter of the rate alone remains.
    TruePeak settled;
    // This first pass only fills the history.
    peakOf (settled, x);
    EXPECT_NEAR (peakOf (settled, x), 1.00516, 1e-5);
}

TEST (TruePeak, ResetForgetsTheHistory)
{
    TruePeak tp;
    peakOf (tp, signals::noise (100));
    // After reset, twelve zeros give 0 and an impulse gives the same value as on a new detector.
    tp.reset();
    EXPECT_EQ (peakOf (tp, std::vector<float> (12, 0.0f)), 0.0f);
    EXPECT_EQ (peakOf (tp, impulse (12)), 0.97216796875f);
}

TEST (TruePeak, BlockSplitsGiveTheSamePeaks)
{
    // Seeded noise of 5000 samples with one infinity, so non-finite handling must also agree
    // across splits.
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
    // One call over everything must equal the largest per-sample result.
    EXPECT_EQ (peakOf (whole, x), overall);

    // A fixed seed repeats the random block sizes of 1 to 700 on every run; the last block is cut
    // to what remains.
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

    // Phase 3 is phase 0 reversed and phase 2 is phase 1 reversed: tap k of one equals tap 11 - k
    // of the other.
    for (int k = 0; k < 12; ++k)
    {
        EXPECT_EQ (c[36 + k], c[11 - k]) << "phase 3 mirrors phase 0 at " << k;
        EXPECT_EQ (c[24 + k], c[12 + 11 - k]) << "phase 2 mirrors phase 1 at " << k;
    }

    // Every coefficient times 2^13 is a whole number, so each is a multiple of 1/8192.
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ (std::ldexp (c[i], 13), std::round (std::ldexp (c[i], 13))) << "coefficient " << i;
}

namespace
{
// Compares bit patterns, so results such as 0 and -0, which compare equal as floats, are told
// apart.
std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

struct NamedSignal
{
    const char* name;
    std::vector<float> samples;
};

std::vector<NamedSignal> pathTestSignals()
{
    // 3001 samples divide evenly by few block sizes, so most sizes from 1 to 64 end on a short
    // block.
    constexpr size_t n = 3001;
    std::vector<NamedSignal> out;
    out.push_back ({ "noise", signals::noise (n, 1.0f, 3) });
    out.push_back ({ "silence", std::vector<float> (n, 0.0f) });

    // Magnitudes from 2^-40 to 1 side by side: the partial sums need rounding, so a path that
    // added the taps in another order would give other bits (noise alone sums exactly).
    std::mt19937 rng (4);
    std::vector<float> wide (n);
    for (auto& x : wide)
        x = std::ldexp (std::uniform_real_distribution<float> (-1.0f, 1.0f) (rng),
                        std::uniform_int_distribution<int> (-40, 0) (rng));
    out.push_back ({ "wide range", wide });

    // A sine driven 12 dB into the rails: runs of ±1 with steep edges, the overshoot case.
    std::vector<float> clipped (n);
    for (size_t i = 0; i < n; ++i)
        clipped[i] = static_cast<float> (std::clamp (4.0 * std::sin (0.05 * static_cast<double> (i)), -1.0, 1.0));
    out.push_back ({ "clipping", clipped });

    // NaNs, infinities, denormals and the float extremes scattered through noise.
    auto awkward = signals::noise (n, 1.0f, 5);
    const float specials[] { std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             1.0e-45f,
                             -1.0e-40f,
                             std::numeric_limits<float>::max(),
                             -std::numeric_limits<float>::max(),
                             -0.0f };
    // Every 97th sample is replaced, cycling through the eight specials.
    for (size_t i = 0; i < n; i += 97)
        awkward[i] = specials[(i / 97) % std::size (specials)];
    out.push_back ({ "non-finite", awkward });
    return out;
}
} // namespace

// For each vector path this processor has, every block size from 1 to 64 goes in step to a fresh
// fast and a fresh reference detector. Each block's float must have the same bits on both.
TEST (TruePeak, EveryVectorPathMatchesTheReferenceBitForBitAtEveryBlockSize)
{
    const TruePeak::Path fastPaths[] { TruePeak::Path::avx2, TruePeak::Path::avx512 };
    int pathsRun = 0;

    for (auto path : fastPaths)
    {
        // Paths this processor lacks are skipped; if none ran, the test reports a skip.
        if (! TruePeak::isAvailable (path))
            continue;

        ++pathsRun;

        for (const auto& signal : pathTestSignals())
        {
            for (int blockSize = 1; blockSize <= 64; ++blockSize)
            {
                TruePeak fast, reference;
                const auto total = static_cast<int> (signal.samples.size());

                for (int start = 0; start < total; start += blockSize)
                {
                    const int n = std::min (blockSize, total - start);
                    const float expected = reference.processWith (TruePeak::Path::reference, signal.samples.data() + start, n);
                    const float actual = fast.processWith (path, signal.samples.data() + start, n);
                    ASSERT_EQ (bitsOf (actual), bitsOf (expected)) << signal.name << ", path " << static_cast<int> (path)
                                                                   << ", blocks of " << blockSize << ", block at " << start;
                }
            }
        }

        // Blocks longer than the vector path's internal chunk carry its history across chunks.
        const auto x = signals::noise (5000, 1.0f, 9);
        TruePeak fast, reference;
        // A 4999-sample block, then the one sample left, so the second call depends on history
        // carried out of a long first call.
        for (int size : { 4999, 1 })
        {
            const int start = size == 1 ? 4999 : 0;
            EXPECT_EQ (bitsOf (fast.processWith (path, x.data() + start, size)),
                       bitsOf (reference.processWith (TruePeak::Path::reference, x.data() + start, size)));
        }
    }

    if (pathsRun == 0)
        GTEST_SKIP() << "this processor has neither AVX2 nor AVX-512";
}

// The float a block returns hides most rounding differences of the double sums, so the kernels'
// double results are held against the definition too.
TEST (TruePeak, VectorKernelsGiveTheDefinitionsDoublesAtEveryBlockSize)
{
#if DORVI_X86_KERNELS
    // Pairs each path with its kernel. A kernel takes a window of doubles, the block's floats and
    // their count, and returns the block's peak as a double.
    struct KernelCase
    {
        TruePeak::Path path;
        double (*kernel) (double*, const float*, int) noexcept;
    };

    const KernelCase kernelCases[] { { TruePeak::Path::avx2, dorvi::kernels::truePeakAvx2 },
                                     { TruePeak::Path::avx512, dorvi::kernels::truePeakAvx512 } };
    int pathsRun = 0;

    for (const auto& kc : kernelCases)
    {
        if (! TruePeak::isAvailable (kc.path))
            continue;

        ++pathsRun;

        for (const auto& signal : pathTestSignals())
        {
            // Widened as the detector widens; twelve zeros of history before the first sample.
            const auto total = static_cast<int> (signal.samples.size());
            // Twelve leading zeros, then the samples widened to double, with non-finite ones as
            // 1,000,000; sample i sits at index 12 + i.
            std::vector<double> x (12, 0.0);
            for (float v : signal.samples)
                x.push_back (std::isfinite (v) ? static_cast<double> (v) : 1000000.0);

            // The definition: for each sample and phase, start with tap 0 on the newest value and
            // add taps 1 to 11 on older ones in order. The largest absolute sum is the peak. Since
            // ASSERT_EQ compares doubles exactly, the kernels must round as this order does.
            const auto definitionPeak = [&] (int start, int n) {
                double peak = 0.0;
                for (int i = start; i < start + n; ++i)
                {
                    for (int p = 0; p < 4; ++p)
                    {
                        const double* c = TruePeak::kCoeffs + 12 * p;
                        const auto newest = static_cast<size_t> (12 + i);
                        double y = c[0] * x[newest];
                        for (int k = 1; k < 12; ++k)
                            y += c[k] * x[newest - static_cast<size_t> (k)];
                        peak = std::max (peak, std::abs (y));
                    }
                }
                return peak;
            };

            for (int blockSize = 1; blockSize <= 64; ++blockSize)
            {
                for (int start = 0; start < total; start += blockSize)
                {
                    const int n = std::min (blockSize, total - start);
                    // The window holds the twelve values before the block and is grown by n for
                    // the kernel to fill. Each block gets a fresh window from the definition's
                    // data, so a kernel's error in one block cannot carry into the next.
                    std::vector<double> window (x.begin() + start, x.begin() + start + 12);
                    window.resize (static_cast<size_t> (12 + n));
                    const double actual = kc.kernel (window.data(), signal.samples.data() + start, n);
                    ASSERT_EQ (actual, definitionPeak (start, n)) << signal.name << ", path " << static_cast<int> (kc.path)
                                                                  << ", blocks of " << blockSize << ", block at " << start;
                }
            }
        }
    }

    if (pathsRun == 0)
        GTEST_SKIP() << "this processor has neither AVX2 nor AVX-512";
#else
    GTEST_SKIP() << "no vector kernels on this architecture";
#endif
}

TEST (TruePeak, ProcessRunsTheWidestPathThisProcessorHas)
{
    // Asked of the processor here, independently of the detector's own choice.
    auto expected = TruePeak::Path::reference;
#if DORVI_X86_KERNELS
    // GCC and Clang builtins query the running processor directly. AVX-512F alone selects the wide
    // path, while the AVX2 path also needs FMA.
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx512f"))
        expected = TruePeak::Path::avx512;
    else if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
        expected = TruePeak::Path::avx2;
#endif
    EXPECT_EQ (TruePeak::fastestPath(), expected);

    TruePeak tp;
    const auto x = signals::noise (300, 0.5f, 7);
    // A reference call first gives lastPath a value that process must replace whenever a faster
    // path exists.
    tp.processWith (TruePeak::Path::reference, x.data(), 10);
    ASSERT_EQ (tp.lastPath(), TruePeak::Path::reference);

    tp.process (x.data(), static_cast<int> (x.size()));
    EXPECT_EQ (tp.lastPath(), expected);
}

TEST (TruePeak, FiniteInputNearTheTopOfTheFloatRangeGivesAFinitePeak)
{
    const float big = std::numeric_limits<float>::max();
    // Constant ±FLT_MAX and the phase-0 worst case give double sums above FLT_MAX, yet the peak
    // must come back as exactly FLT_MAX, not infinity.
    const std::vector<float> cases[] {
        std::vector<float> (24, big),
        std::vector<float> (24, -big),
        worstCaseOfPhaseZero (big),
    };

    for (auto path : { TruePeak::Path::reference, TruePeak::Path::avx2, TruePeak::Path::avx512 })
    {
        if (! TruePeak::isAvailable (path))
            continue;

        for (const auto& x : cases)
        {
            SCOPED_TRACE (testing::Message()
                          << "path " << static_cast<int> (path) << ", first sample " << x[0] << ", " << x.size() << " samples");
            TruePeak tp;
            const float peak = tp.processWith (path, x.data(), static_cast<int> (x.size()));
            EXPECT_TRUE (std::isfinite (peak));
            EXPECT_EQ (peak, big);
        }
    }
}

TEST (TruePeak, AboveAFloorTheBlockPeakIsExactAndTheHistoryTheSame)
{
    // Noise at -6 dBFS, silence, clipping, non-finite samples and recorded music; every block
    // size from 1 to 64 and sizes across the 256-sample chunks; floors at, just under and over
    // the block's own peak, the previous block's, zero and fixed levels.
    std::vector<std::pair<juce::String, std::vector<float>>> signalsToTry {
        { "noise", signals::noise (6000, 0.5f, 3) },
        { "silence", signals::constant (3000, 0.0f) },
        { "clipping",
          [] {
              auto x = signals::noise (4000, 3.0f, 4);
              for (auto& v : x)
                  v = juce::jlimit (-1.0f, 1.0f, v);
              return x;
          }() },
        { "non-finite",
          [] {
              auto x = signals::noise (4000, 0.25f, 5);
              x[700] = std::numeric_limits<float>::quiet_NaN();
              x[1900] = -std::numeric_limits<float>::infinity();
              x[1901] = std::numeric_limits<float>::infinity();
              return x;
          }() },
    };

    for (const char* file : music::kFiles)
    {
        // An empty channel fails the test with music::kMissing as the message.
        auto x = music::channel (file, 0, 10.0, 0.5);
        ASSERT_FALSE (x.empty()) << music::kMissing;
        signalsToTry.emplace_back (file, std::move (x));
    }

    std::vector<int> sizes;
    for (int n = 1; n <= 64; ++n)
        sizes.push_back (n);
    // Sizes around 256 and its multiples cross the chunk boundaries.
    for (int n : { 100, 255, 256, 257, 511, 512, 777, 2048 })
        sizes.push_back (n);

    // Runs the reference path against itself as well as against the fastest path.
    for (const auto path : { TruePeak::Path::reference, TruePeak::fastestPath() })
    {
        for (const auto& [name, x] : signalsToTry)
        {
            for (const int size : sizes)
            {
                SCOPED_TRACE (testing::Message() << name << ", blocks of " << size << ", path " << static_cast<int> (path));
                TruePeak reference, pruned;
                // The previous block's exact peak, one of the floors.
                float previous = 0.0f;
                int block = 0;

                for (size_t start = 0; start < x.size(); start += static_cast<size_t> (size), ++block)
                {
                    const int n = static_cast<int> (std::min (x.size() - start, static_cast<size_t> (size)));
                    const float exact = reference.processWith (TruePeak::Path::reference, x.data() + start, n);
                    // Six floors cycle by block index: zero, the exact peak, just under it, the
                    // previous block's peak, above it at 2 × exact + 0.1, and 0.3.
                    const float floors[] { 0.0f, exact, std::nextafter (exact, 0.0f), previous, 2.0f * exact + 0.1f, 0.3f };
                    const float floor = floors[block % 6];
                    const float got = pruned.processAboveWith (path, x.data() + start, n, floor);

                    // Above the floor, the result must be the exact peak bit for bit; otherwise it
                    // only has to stay at or under the floor.
                    if (exact > floor)
                        ASSERT_EQ (bitsOf (got), bitsOf (exact)) << "block " << block << " at " << start << ", floor " << floor;
                    else
                        ASSERT_LE (got, floor) << "block " << block << " at " << start;

                    // Whatever the floor, the write position after the call must match the
                    // reference's, so later blocks are unaffected.
                    ASSERT_EQ (pruned.getWritePos(), reference.getWritePos());
                    // The comparison spans 2 × kTaps doubles of history.
                    ASSERT_EQ (std::memcmp (pruned.getHistory(), reference.getHistory(), 2 * TruePeak::kTaps * sizeof (double)),
                               0)
                        << "block " << block;
                    previous = exact;
                }
            }
        }
    }
}

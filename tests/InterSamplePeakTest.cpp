// dorvi-render's second opinion on the true peak: its fast path against its reference path,
// and its reading against a brute-force evaluation of the band-limited signal.

#include "render/measure/InterSamplePeak.h"
#include "dsp/ExactlyEqual.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using render::InterSamplePeak;

namespace
{
constexpr double kPi = 3.14159265358979323846;

double readWith (InterSamplePeak::Path path, const std::vector<float>& x, int block, double floor = 0.0)
{
    InterSamplePeak peak (path);
    peak.setFloor (floor);

    for (size_t i = 0; i < x.size(); i += static_cast<size_t> (block))
        peak.add (x.data() + i, static_cast<int> (std::min (x.size() - i, static_cast<size_t> (block))));

    return peak.finish();
}

double dB (double linear) { return 20.0 * std::log10 (linear); }

std::vector<float> signal (int frames, const std::function<double (int)>& value)
{
    std::vector<float> x (static_cast<size_t> (frames));
    for (int n = 0; n < frames; ++n)
        x[static_cast<size_t> (n)] = static_cast<float> (value (n));
    return x;
}

std::vector<float> noise (int frames, double sigma, unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<double> dist (0.0, sigma);
    return signal (frames, [&] (int) { return dist (rng); });
}

/** A tone at a fraction of the rate under a Hann envelope: band-limited, starting and ending in
    silence. */
std::vector<float> smoothTone (int frames, double cyclesPerSample, double phase, double amplitude)
{
    return signal (frames, [=] (int n) {
        const double envelope = 0.5 - 0.5 * std::cos (2.0 * kPi * n / (frames - 1));
        return amplitude * envelope * std::sin (2.0 * kPi * cyclesPerSample * n + phase);
    });
}

/** The band-limited signal the samples describe, evaluated by brute force: a 512-tap
    Kaiser-windowed sinc (β 12, flat within 0.0001 dB to 0.49 of the rate) in double, on 64
    points a sample, then every local maximum within 0.01 dB of the largest searched to a
    millionth of a sample. Slow; for tests. Silence outside the samples. */
class BandLimited
{
public:
    static constexpr int kHalf = 256;
    static constexpr int kGrid = 64;

    explicit BandLimited (const std::vector<float>& samples) : x (samples) {}

    double peak() const
    {
        std::vector<double> table (static_cast<size_t> (kGrid * 2 * kHalf));
        for (int j = 0; j < kGrid; ++j)
            for (int k = -kHalf + 1; k <= kHalf; ++k)
                table[static_cast<size_t> (j * 2 * kHalf + k + kHalf - 1)] = kernel (static_cast<double> (j) / kGrid - k);

        const long first = -kHalf, last = static_cast<long> (x.size()) + kHalf;
        std::vector<double> grid;

        for (long n = first; n < last; ++n)
            for (int j = 0; j < kGrid; ++j)
            {
                double sum = 0.0;
                for (int k = -kHalf + 1; k <= kHalf; ++k)
                    sum += sample (n + k) * table[static_cast<size_t> (j * 2 * kHalf + k + kHalf - 1)];
                grid.push_back (std::fabs (sum));
            }

        // A grid 1/64 sample apart misses a maximum by less than 0.003 dB.
        const double largest = *std::max_element (grid.begin(), grid.end());
        double best = largest;

        for (size_t i = 1; i + 1 < grid.size(); ++i)
            if (grid[i] >= grid[i - 1] && grid[i] >= grid[i + 1] && grid[i] > largest * 0.9989)
            {
                const double t = static_cast<double> (first) + static_cast<double> (i) / kGrid;
                double lo = t - 1.0 / kGrid, hi = t + 1.0 / kGrid;

                // Golden-section search for the largest |value| around the grid's maximum.
                for (int step = 0; step < 40; ++step)
                {
                    const double a = hi - (hi - lo) * 0.6180339887, b = lo + (hi - lo) * 0.6180339887;
                    if (std::fabs (at (a)) > std::fabs (at (b)))
                        hi = b;
                    else
                        lo = a;
                }

                best = std::max (best, std::fabs (at (0.5 * (lo + hi))));
            }

        return best;
    }

private:
    static double besselI0 (double v)
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 80; ++k)
        {
            term *= (v / (2.0 * k)) * (v / (2.0 * k));
            sum += term;
        }
        return sum;
    }

    static double kernel (double t)
    {
        if (std::fabs (t) >= kHalf)
            return 0.0;
        const double r = t / kHalf, sinc = dorvi::exactlyEqual (t, 0.0) ? 1.0 : std::sin (kPi * t) / (kPi * t);
        return sinc * besselI0 (12.0 * std::sqrt (1.0 - r * r)) / besselI0 (12.0);
    }

    double sample (long n) const { return n >= 0 && n < static_cast<long> (x.size()) ? x[static_cast<size_t> (n)] : 0.0; }

    double at (double t) const
    {
        const auto n = static_cast<long> (std::floor (t));
        double sum = 0.0;
        for (long k = n - kHalf + 1; k <= n + kHalf; ++k)
            sum += sample (k) * kernel (t - static_cast<double> (k));
        return sum;
    }

    const std::vector<float>& x;
};
} // namespace

TEST (InterSamplePeak, TheFastPathGivesTheReferencePathsBitsInBlocksOfAnySize)
{
    const double top = 0.448; // 21.5 kHz at 48 kHz
    struct Case
    {
        const char* name;
        std::vector<float> x;
    };

    const Case cases[] {
        { "noise", noise (1500, 0.25, 1) },
        { "quarter-rate sine at 45 degrees, abrupt", signal (700, [] (int n) { return std::sin (kPi / 2 * n + kPi / 4); }) },
        { "tone near the top, abrupt", signal (900, [=] (int n) { return 0.5 * std::sin (2 * kPi * top * n + 0.3); }) },
        { "burst near the top in silence",
          signal (900, [=] (int n) { return n >= 400 && n < 448 ? 0.5 * std::sin (2 * kPi * top * n + 1.1) : 0.0; }) },
        { "full-scale square wave, period 6", signal (600, [] (int n) { return (n / 3) % 2 == 0 ? 1.0 : -1.0; }) },
        { "a quiet passage, then a loud one",
          signal (1200, [] (int n) { return (n < 700 ? 0.01 : 0.8) * std::sin (0.05 * n); }) },
        { "one sample", { 0.9f } },
        { "five samples", { 0.3f, -0.9f, 0.9f, -0.3f, 0.1f } },
        { "silence", std::vector<float> (300, 0.0f) },
    };

    for (const auto& c : cases)
    {
        const double reference = readWith (InterSamplePeak::Path::reference, c.x, 333);

        for (const int block : { 1, 7, 256, 512, 4096 })
            EXPECT_EQ (readWith (InterSamplePeak::Path::fast, c.x, block), reference) << c.name << ", blocks of " << block;
    }
}

TEST (InterSamplePeak, AFloorOnlySkipsWhatLiesBelowIt)
{
    const auto x = noise (2000, 0.2, 3);
    const double exact = readWith (InterSamplePeak::Path::fast, x, 512);

    // Below the peak the floor changes nothing; above it the reading stays under the floor.
    EXPECT_EQ (readWith (InterSamplePeak::Path::fast, x, 512, exact * 0.9), exact);
    EXPECT_EQ (readWith (InterSamplePeak::Path::fast, x, 512, exact * 0.999999), exact);
    EXPECT_LE (readWith (InterSamplePeak::Path::fast, x, 512, exact * 1.01), exact * 1.01);
}

TEST (InterSamplePeak, AnEstimateNeverReadsMoreAndFindsThePeakOfMusicLikeSignals)
{
    const auto estimate = [] (const std::vector<float>& x) {
        InterSamplePeak peak;
        peak.setEstimating (true);
        peak.add (x.data(), static_cast<int> (x.size()));
        return peak.finish();
    };

    struct Case
    {
        const char* name;
        std::vector<float> x;
        bool samePeak; // the peak lies within 3 dB of the samples around it
    };

    const Case cases[] {
        { "noise", noise (3000, 0.2, 11), true },
        { "a tone at a tenth of the rate under a swell",
          signal (3000, [] (int n) { return (0.2 + 0.7 * n / 3000.0) * std::sin (2 * kPi * 0.1 * n); }), true },
        // A loud tone, then a pattern at the top of the band whose phase flips: around the flip
        // the band-limited signal rises to nearly three times those samples, above the tone,
        // where an estimate does not look.
        { "a flip far above its samples",
          signal (900,
                  [] (int n) {
                      if (n < 300)
                          return 0.5 * std::sin (0.05 * n);
                      if (n < 500 || n >= 700)
                          return 0.0;
                      return (n % 2 == 0 ? 0.3 : -0.3) * (n < 600 ? 1.0 : -1.0);
                  }),
          false },
    };

    for (const auto& c : cases)
    {
        const double exact = readWith (InterSamplePeak::Path::fast, c.x, 512);
        EXPECT_LE (estimate (c.x), exact) << c.name;
        EXPECT_EQ (dorvi::exactlyEqual (estimate (c.x), exact), c.samePeak)
            << c.name << ": " << estimate (c.x) << " against " << exact;
    }
}

TEST (InterSamplePeak, ReadsTheBandLimitedPeakWithinItsErrorBound)
{
    // Content below 0.46 of the rate, where the bound is stated.
    std::vector<float> lowpassedNoise;
    {
        // Noise through a long windowed-sinc low-pass at 0.44 of the rate.
        const auto raw = noise (1400, 0.3, 5);
        std::vector<double> taps;
        for (int k = -60; k <= 60; ++k)
        {
            const double w = 0.5 + 0.5 * std::cos (kPi * k / 61.0);
            taps.push_back (k == 0 ? 0.88 : std::sin (kPi * 0.88 * k) / (kPi * k) * w);
        }
        for (size_t n = 0; n + taps.size() < raw.size(); ++n)
        {
            double sum = 0.0;
            for (size_t k = 0; k < taps.size(); ++k)
                sum += taps[k] * raw[n + k];
            lowpassedNoise.push_back (static_cast<float> (sum * (0.5 - 0.5 * std::cos (2 * kPi * n / 1278.0))));
        }
    }

    struct Case
    {
        const char* name;
        std::vector<float> x;
    };

    const Case cases[] {
        { "997 Hz at 48 kHz", smoothTone (2000, 997.0 / 48000.0, 0.2, 0.9) },
        { "a quarter of the rate, at 45 degrees", smoothTone (1200, 0.25, kPi / 4, 0.9) },
        { "a third of the rate", smoothTone (1200, 1.0 / 3.0, 0.1, 0.9) },
        { "21.5 kHz at 48 kHz", smoothTone (1200, 0.448, 1.1, 0.9) },
        { "20 kHz at 44.1 kHz", smoothTone (1200, 20000.0 / 44100.0, 0.7, 0.9) },
        { "22 kHz at 48 kHz", smoothTone (1200, 22000.0 / 48000.0, 0.4, 0.9) },
        { "low-passed noise", lowpassedNoise },
    };

    for (const auto& c : cases)
    {
        const double reading = readWith (InterSamplePeak::Path::fast, c.x, 512);
        const double bandLimited = BandLimited (c.x).peak();

        EXPECT_NEAR (dB (reading), dB (bandLimited), InterSamplePeak::kErrorBoundDb)
            << c.name << ": " << dB (reading) << " against " << dB (bandLimited);
    }
}

TEST (InterSamplePeak, EachEndIsReadAsSilenceAndAsItsOwnMirror)
{
    // A quarter-rate sine at 45 degrees that starts and stops at full swing: in silence its
    // band-limited peak is about 0.714; a resampler that primes its filter with the mirror image
    // of the start finds 0.76. The reading is the larger, however the file is cut.
    const auto abrupt = signal (600, [] (int n) { return 0.7071 * std::sin (kPi / 2 * n + kPi / 4); });
    std::vector<float> inSilence (300, 0.0f);
    inSilence.insert (inSilence.end(), abrupt.begin(), abrupt.end());
    inSilence.resize (inSilence.size() + 300, 0.0f);
    std::vector<float> reversed (abrupt.rbegin(), abrupt.rend());

    const double started = readWith (InterSamplePeak::Path::fast, abrupt, 512);
    EXPECT_NEAR (started, 0.7634, 0.001);
    EXPECT_NEAR (readWith (InterSamplePeak::Path::fast, inSilence, 512), 0.7143, 0.001);
    EXPECT_NEAR (readWith (InterSamplePeak::Path::fast, reversed, 512), started, started * 1.0e-6);
}

TEST (InterSamplePeak, EmptyAndNonFiniteInputs)
{
    EXPECT_EQ (readWith (InterSamplePeak::Path::fast, {}, 512), 0.0);

    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        auto x = noise (1000, 0.1, 9);
        x[500] = bad;
        EXPECT_EQ (readWith (InterSamplePeak::Path::fast, x, 512), std::numeric_limits<double>::infinity());
        EXPECT_EQ (readWith (InterSamplePeak::Path::reference, x, 512), std::numeric_limits<double>::infinity());
    }
}

/*
 * Measures the peak level of a signal's top band, near half its rate. Every other sample has its
 * sign flipped, which mirrors the spectrum about a quarter of the rate so the top band lands near
 * zero, and a symmetric windowed low-pass then keeps it. add buffers samples and filters them in
 * blocks, and finish flushes the tail and returns the peak of the filtered output.
 */
#include "render/TopBandLevel.h"

#include <algorithm>
#include <cmath>

namespace render
{

namespace
{
    double besselI0 (double x)
    {
        // The series sums ((x/2)^k / k!)^2, each term built from the last, with 63 terms after the
        // first.
        double sum = 1.0, term = 1.0;

        for (int k = 1; k < 64; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }

        return sum;
    }
} // namespace

TopBandLevel::TopBandLevel() : taps (kHalf + 1), shifted (kBlock + 2 * kHalf, 0.0f)
{
    // A Kaiser-windowed (β 7) low-pass at 0.1 of the rate, its gain 1 at zero.
    double sum = 0.0;
    std::vector<double> t (kHalf + 1);

    for (int k = 0; k <= kHalf; ++k)
    {
        const double r = k / (kHalf + 1.0);
        // At k 0 the ideal value is its limit, 2 × 0.1.
        const double ideal = k == 0 ? 0.2 : std::sin (2.0 * M_PI * 0.1 * k) / (M_PI * k);
        t[static_cast<size_t> (k)] = ideal * besselI0 (7.0 * std::sqrt (1.0 - r * r)) / besselI0 (7.0);
        // The centre tap counts once and the others twice, so dividing by this sum gives gain 1 at
        // zero. At 48 kHz the pass band reaches about 4.8 kHz, so the measured band runs from
        // about 19.2 to 24 kHz.
        sum += (k == 0 ? 1.0 : 2.0) * t[static_cast<size_t> (k)];
    }

    for (int k = 0; k <= kHalf; ++k)
        taps[static_cast<size_t> (k)] = static_cast<float> (t[static_cast<size_t> (k)] / sum);
}

void TopBandLevel::add (const float* samples, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (buffered == kBlock + 2 * kHalf)
        {
            filterBlock (kBlock);
            // The last 2·kHalf samples are kept as left context for the next block and as centres
            // not yet filtered.
            std::copy (shifted.end() - 2 * kHalf, shifted.end(), shifted.begin());
            buffered = 2 * kHalf;
        }

        // Non-finite samples are the reference reading's to report.
        const float x = std::isfinite (samples[i]) ? samples[i] : 0.0f;
        // received runs on across blocks, so the sign alternates over the whole stream.
        shifted[static_cast<size_t> (buffered++)] = (received++ % 2 == 0) ? x : -x;
    }
}

double TopBandLevel::finish()
{
    // kHalf zeros give the last samples the right-hand context they need before the rest is
    // filtered.
    for (int i = 0; i < kHalf; ++i)
    {
        const float zero = 0.0f;
        add (&zero, 1);
    }

    filterBlock (buffered - 2 * kHalf);
    return peak;
}

void TopBandLevel::filterBlock (int count)
{
    // Tap by tap over the block: independent sums, so they run as vectors.
    float out[kBlock];
    // Output i is centred on shifted[i + kHalf] and uses kHalf samples on each side.
    const float* centre = shifted.data() + kHalf;

    for (int i = 0; i < count; ++i)
        out[i] = taps[0] * centre[i];

    for (int k = 1; k <= kHalf; ++k)
        for (int i = 0; i < count; ++i)
            out[i] += taps[static_cast<size_t> (k)] * (centre[i - k] + centre[i + k]);

    for (int i = 0; i < count; ++i)
        peak = std::max (peak, std::fabs (out[i]));
}

} // namespace render

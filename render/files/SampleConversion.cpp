#include "render/files/SampleConversion.h"

#include "dsp/ExactlyEqual.h"

#include <cmath>
#include <cstring>

namespace render
{

void SampleConversion::toFloat (const int* in, float* out, int n) const noexcept
{
    if (floatingPoint)
    {
        std::memcpy (out, in, static_cast<size_t> (n) * sizeof (float));
        return;
    }

    constexpr double scale = 1.0 / 2147483648.0;

    for (int i = 0; i < n; ++i)
        out[i] = static_cast<float> (static_cast<double> (in[i]) * scale);
}

std::int64_t SampleConversion::fromFloat (const float* in, int* out, int n, double peak) const noexcept
{
    if (floatingPoint)
    {
        std::memcpy (out, in, static_cast<size_t> (n) * sizeof (float));
        return 0;
    }

    const double fullScale = std::ldexp (1.0, bits - 1);
    const double highest = fullScale - 1.0, lowest = -fullScale;
    const double justify = std::ldexp (1.0, 32 - bits);

    // Past 24 bits a float cannot tell full scale from 1.0: the top sample of a 32-bit file
    // arrives as 1.0, is written back as full scale, and was never beyond it.
    const bool coarse = bits > 24;

    // Counting what is beyond full scale keeps the loop below out of vector lanes, so it is only
    // done for a block that can hold such a sample.
    int clipped = 0;

    if (! (peak * fullScale < highest + 0.5))
    {
        for (int i = 0; i < n; ++i)
        {
            const double v = static_cast<double> (in[i]) * fullScale;
            const bool over = coarse ? v > fullScale : v >= highest + 0.5;
            clipped += (! dorvi::exactlyEqual (v, v) || v < lowest - 0.5 || over) ? 1 : 0;
        }
    }

    // Adding and removing 1.5 · 2^52 rounds to the nearest integer, ties to even, for every value
    // in range; unlike a library call it runs in vector lanes, as do the clamps.
    constexpr double kRound = 6755399441055744.0;

    for (int i = 0; i < n; ++i)
    {
        double v = static_cast<double> (in[i]) * fullScale;
        v = dorvi::exactlyEqual (v, v) ? v : 0.0; // NaN is not equal to itself
        v = v < lowest ? lowest : v;
        v = v > highest ? highest : v;
        out[i] = static_cast<int> (((v + kRound) - kRound) * justify);
    }

    return clipped;
}

double samplePeak (const float* x, int n) noexcept
{
    // The bits of a float without its sign order like its magnitude, and NaNs sort above the
    // infinities, so an integer maximum finds the peak and any non-finite sample at once.
    std::uint32_t peakBits = 0;

    for (int i = 0; i < n; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, x + i, sizeof bits);
        bits &= 0x7fffffffu;
        peakBits = bits > peakBits ? bits : peakBits;
    }

    if (peakBits >= 0x7f800000u)
        return HUGE_VAL;

    float peak;
    std::memcpy (&peak, &peakBits, sizeof peak);
    return static_cast<double> (peak);
}

} // namespace render

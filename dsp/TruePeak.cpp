#include "dsp/TruePeak.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace dorvi
{

namespace
{
    inline double sanitise (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);

        // All-ones exponent: an infinity or a NaN reads as a huge but finite over.
        return (bits & 0x7f800000u) == 0x7f800000u ? 1000000.0 : static_cast<double> (x);
    }
} // namespace

float TruePeak::process (const float* samples, int numSamples) noexcept
{
    if (numSamples <= 0)
        return 0.0f;

    double peak = 0.0;

    for (int n = 0; n < numSamples; ++n)
    {
        const double v = sanitise (samples[n]);
        history[writePos] = v;
        history[writePos + kTaps] = v;
        writePos = writePos + 1 == kTaps ? 0 : writePos + 1;

        // history[newest - k] is x[n - k]. The four phases are independent sums, run side by side
        // so their additions overlap; each still adds k = 0..11 in order.
        const double* newest = history + writePos + kTaps - 1;
        double y[kPhases];

        for (int p = 0; p < kPhases; ++p)
            y[p] = kCoeffs[p * kTaps] * newest[0];

        for (int k = 1; k < kTaps; ++k)
            for (int p = 0; p < kPhases; ++p)
                y[p] += kCoeffs[p * kTaps + k] * newest[-k];

        for (int p = 0; p < kPhases; ++p)
        {
            const double a = std::fabs (y[p]);
            peak = a > peak ? a : peak;
        }
    }

    return static_cast<float> (peak);
}

void TruePeak::reset() noexcept
{
    for (auto& h : history)
        h = 0.0;

    writePos = 0;
}

} // namespace dorvi

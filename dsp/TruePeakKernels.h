#pragma once

// Kernels of dorvi::TruePeak's vector paths. Each one widens count input samples into
// window[12 + i], a non-finite one as 1000000.0, and returns the largest absolute interpolated
// value of those samples; window[1 + i .. 12 + i] then holds the twelve newest samples seen by
// output sample i, oldest first, window[0..11] being what came before. Only call a kernel the
// processor supports (TruePeak::isAvailable).

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define DORVI_X86_KERNELS 1
#else
#define DORVI_X86_KERNELS 0
#endif

#include "dsp/TruePeak.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace dorvi::kernels
{

/** All-ones exponent: an infinity or a NaN reads as a huge but finite over. */
inline double sanitise (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return (bits & 0x7f800000u) == 0x7f800000u ? 1000000.0 : static_cast<double> (x);
}

/** Finite input near the top of the float range can interpolate past it (24 samples of the
    largest float give about 3.8e38): the result stops at the largest float instead of rounding
    to infinity. Every peak that was finite before keeps its bits. */
inline float toFinitePeak (double peak) noexcept
{
    constexpr double largest = static_cast<double> (std::numeric_limits<float>::max());
    return static_cast<float> (peak < largest ? peak : largest);
}

/** The largest |y_p| of the four interpolated values of one sample, as defined: newest[-k] is
    the k-th newest input. The four phases are independent sums, run side by side so their
    additions overlap; each still adds k = 0..11 in order. */
inline double interpolatedPeak (const double* newest) noexcept
{
    constexpr int kTaps = TruePeak::kTaps, kPhases = TruePeak::kPhases;
    const double* c = TruePeak::kCoeffs;
    double y[kPhases];

    for (int p = 0; p < kPhases; ++p)
        y[p] = c[p * kTaps] * newest[0];

    for (int k = 1; k < kTaps; ++k)
        for (int p = 0; p < kPhases; ++p)
            y[p] += c[p * kTaps + k] * newest[-k];

    double peak = 0.0;

    for (int p = 0; p < kPhases; ++p)
    {
        const double a = std::fabs (y[p]);
        peak = a > peak ? a : peak;
    }

    return peak;
}

/** interpolatedPeak over samples already widened into the window: the vector kernels' tails. */
double truePeakScalar (const double* window, int count) noexcept;

/** Widens count samples, a non-finite one as 1000000.0. */
void widenScalar (double* out, const float* in, int count) noexcept;

#if DORVI_X86_KERNELS
void widenAvx2 (double* out, const float* in, int count) noexcept;
double truePeakAvx2 (double* window, const float* samples, int count) noexcept;
double truePeakSumsAvx2 (const double* window, int count) noexcept; // samples already widened
double truePeakAvx512 (double* window, const float* samples, int count) noexcept;
#endif

} // namespace dorvi::kernels

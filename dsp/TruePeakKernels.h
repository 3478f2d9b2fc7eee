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

#include <cstdint>
#include <cstring>

namespace dorvi::kernels
{

/** All-ones exponent: an infinity or a NaN reads as a huge but finite over. */
inline double sanitise (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return (bits & 0x7f800000u) == 0x7f800000u ? 1000000.0 : static_cast<double> (x);
}

/** Scalar sums over samples already widened into the window, exactly as the reference path
    computes them: the vector kernels' tails. */
double truePeakScalar (const double* window, int count) noexcept;

#if DORVI_X86_KERNELS
double truePeakAvx2 (double* window, const float* samples, int count) noexcept;
double truePeakSumsAvx2 (const double* window, int count) noexcept; // samples already widened
double truePeakAvx512 (double* window, const float* samples, int count) noexcept;
#endif

} // namespace dorvi::kernels

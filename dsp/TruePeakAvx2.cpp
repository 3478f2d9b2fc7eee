#include "dsp/TruePeak.h"
#include "dsp/TruePeakKernels.h"

#if DORVI_X86_KERNELS

#include <immintrin.h>

namespace dorvi::kernels
{

__attribute__ ((target ("avx2,fma"))) void widenAvx2 (double* out, const float* in, int count) noexcept
{
    const __m256i exponent = _mm256_set1_epi64x (0x7ff0000000000000);
    const __m256d over = _mm256_set1_pd (1000000.0);
    int i = 0;

    for (; i + 4 <= count; i += 4)
    {
        // A float infinity or NaN widens to a double with an all-ones exponent.
        const __m256d x = _mm256_cvtps_pd (_mm_loadu_ps (in + i));
        const __m256i e = _mm256_and_si256 (_mm256_castpd_si256 (x), exponent);
        const __m256d nonFinite = _mm256_castsi256_pd (_mm256_cmpeq_epi64 (e, exponent));
        _mm256_storeu_pd (out + i, _mm256_blendv_pd (x, over, nonFinite));
    }

    for (; i < count; ++i)
        out[i] = sanitise (in[i]);
}

// Vectorised across consecutive samples of one phase: lane j of a phase's sum belongs to sample
// i + j, so each sum still adds k = 0..11 in order. Eight samples per step keep eight sums in
// flight, enough to cover the latency of the fused multiply-adds.
__attribute__ ((target ("avx2,fma"))) double truePeakSumsAvx2 (const double* window, int count) noexcept
{
    constexpr int kTaps = TruePeak::kTaps;
    const double* c = TruePeak::kCoeffs;
    __m256d peakA = _mm256_setzero_pd(), peakB = _mm256_setzero_pd();
    const __m256d sign = _mm256_set1_pd (-0.0);
    int i = 0;

    for (; i + 8 <= count; i += 8)
    {
        const double* newest = window + kTaps + i;
        __m256d a[4], b[4];
        const __m256d xa = _mm256_loadu_pd (newest), xb = _mm256_loadu_pd (newest + 4);

#pragma GCC unroll 4
        for (int p = 0; p < 4; ++p)
        {
            const __m256d cp = _mm256_broadcast_sd (c + p * kTaps);
            a[p] = _mm256_mul_pd (cp, xa);
            b[p] = _mm256_mul_pd (cp, xb);
        }

#pragma GCC unroll 12
        for (int k = 1; k < kTaps; ++k)
        {
            const __m256d ya = _mm256_loadu_pd (newest - k), yb = _mm256_loadu_pd (newest + 4 - k);

#pragma GCC unroll 4
            for (int p = 0; p < 4; ++p)
            {
                const __m256d cp = _mm256_broadcast_sd (c + p * kTaps + k);
                a[p] = _mm256_fmadd_pd (cp, ya, a[p]);
                b[p] = _mm256_fmadd_pd (cp, yb, b[p]);
            }
        }

#pragma GCC unroll 4
        for (int p = 0; p < 4; ++p)
        {
            peakA = _mm256_max_pd (peakA, _mm256_andnot_pd (sign, a[p]));
            peakB = _mm256_max_pd (peakB, _mm256_andnot_pd (sign, b[p]));
        }
    }

    alignas (32) double lanes[4];
    _mm256_store_pd (lanes, _mm256_max_pd (peakA, peakB));
    double peak = truePeakScalar (window + i, count - i);

    for (double v : lanes)
        peak = v > peak ? v : peak;

    return peak;
}

__attribute__ ((target ("avx2,fma"))) double truePeakAvx2 (double* window, const float* samples, int count) noexcept
{
    widenAvx2 (window + TruePeak::kTaps, samples, count);
    return truePeakSumsAvx2 (window, count);
}

} // namespace dorvi::kernels

#endif

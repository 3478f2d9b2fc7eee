#include "dsp/TruePeak.h"
#include "dsp/TruePeakKernels.h"

#if DORVI_X86_KERNELS

// GCC 12's AVX-512 intrinsics initialise their unused merge operand from itself, which
// -Wuninitialized reports at every use.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

namespace dorvi::kernels
{

namespace
{
    __attribute__ ((target ("avx512f"))) void widenAvx512 (double* out, const float* in, int count) noexcept
    {
        const __m512i exponent = _mm512_set1_epi64 (0x7ff0000000000000);
        const __m512d over = _mm512_set1_pd (1000000.0);
        int i = 0;

        for (; i + 8 <= count; i += 8)
        {
            // A float infinity or NaN widens to a double with an all-ones exponent.
            const __m512d x = _mm512_cvtps_pd (_mm256_loadu_ps (in + i));
            const __m512i e = _mm512_and_si512 (_mm512_castpd_si512 (x), exponent);
            _mm512_storeu_pd (out + i, _mm512_mask_blend_pd (_mm512_cmpeq_epi64_mask (e, exponent), x, over));
        }

        for (; i < count; ++i)
            out[i] = sanitise (in[i]);
    }
} // namespace

// As the AVX2 kernel with eight samples per vector: lane j of a phase's sum belongs to sample
// i + j, and two vectors per step keep eight sums in flight while each coefficient is
// broadcast once for both. What is left of the block goes to the AVX2 sums, which every
// processor with AVX-512 has.
__attribute__ ((target ("avx512f"))) double truePeakAvx512 (double* window, const float* samples, int count) noexcept
{
    constexpr int kTaps = TruePeak::kTaps;
    constexpr int kVectors = 2;
    const double* c = TruePeak::kCoeffs;
    widenAvx512 (window + kTaps, samples, count);

    __m512d peak8 = _mm512_setzero_pd();
    int i = 0;

    for (; i + 8 * kVectors <= count; i += 8 * kVectors)
    {
        const double* newest = window + kTaps + i;
        __m512d y[4][kVectors];

#pragma GCC unroll 4
        for (int p = 0; p < 4; ++p)
        {
            const __m512d cp = _mm512_set1_pd (c[p * kTaps]);

#pragma GCC unroll 4
            for (int v = 0; v < kVectors; ++v)
                y[p][v] = _mm512_mul_pd (cp, _mm512_loadu_pd (newest + 8 * v));
        }

#pragma GCC unroll 12
        for (int k = 1; k < kTaps; ++k)
        {
            __m512d x[kVectors];

#pragma GCC unroll 4
            for (int v = 0; v < kVectors; ++v)
                x[v] = _mm512_loadu_pd (newest + 8 * v - k);

#pragma GCC unroll 4
            for (int p = 0; p < 4; ++p)
            {
                const __m512d cp = _mm512_set1_pd (c[p * kTaps + k]);

#pragma GCC unroll 4
                for (int v = 0; v < kVectors; ++v)
                    y[p][v] = _mm512_fmadd_pd (cp, x[v], y[p][v]);
            }
        }

#pragma GCC unroll 4
        for (int p = 0; p < 4; ++p)
        {
#pragma GCC unroll 4
            for (int v = 0; v < kVectors; ++v)
                peak8 = _mm512_max_pd (peak8, _mm512_abs_pd (y[p][v]));
        }
    }

    alignas (64) double lanes[8];
    _mm512_store_pd (lanes, peak8);
    double peak = truePeakSumsAvx2 (window + i, count - i);

    for (double v : lanes)
        peak = v > peak ? v : peak;

    return peak;
}

} // namespace dorvi::kernels

#endif

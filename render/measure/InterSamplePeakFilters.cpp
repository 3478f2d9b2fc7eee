/*
 * Designs the two interpolation filters once and supplies the kernels that InterSamplePeak's scan
 * uses to compute half samples, to rule intervals in or out by bounds, and to sum the fine points.
 * design() fills a Filters record on first use through filters(), and every kernel reads its taps
 * and tap sums from there. Each public entry point asks the processor once through cpu::hasAvx2()
 * or cpu::hasAvx512() and runs a matching vector kernel, falling back to a scalar loop; the vector
 * kernels keep each sum's terms in the scalar order. Callers pass pointers with room on both
 * sides: a half sample reads 31 samples before its point and 32 after, and the candidate bounds
 * read four samples and half samples either side of a stretch.
 */
#include "render/measure/InterSamplePeakFilters.h"

#include "dsp/ExactlyEqual.h"
#include "render/measure/CpuFeatures.h"
#include "render/measure/KaiserWindow.h"

#include <algorithm>

namespace render::interpolation
{

namespace
{
    /** A sinc cut off at the sample rate's half under a Kaiser window reaching zero at ±halfWidth;
        exactly 0 at the other whole samples, so the samples themselves pass unchanged. */
    double windowedSinc (double t, double halfWidth, double beta)
    {
        // Checked first: a zero t would divide by zero below, and the centre tap comes out as
        // exactly 1.
        if (dorvi::exactlyEqual (t, 0.0))
            return 1.0;

        // Other whole-sample offsets are set to exactly 0 instead of being left to the rounding of
        // sin(π·t). With the centre at 1, phase 0 of the fine filter then copies one 2× value
        // unchanged.
        if (dorvi::exactlyEqual (t, std::round (t)))
            return 0.0;

        return std::sin (M_PI * t) / (M_PI * t) * kaiserWindow (t / halfWidth, beta);
    }

    // Margins for bounds computed from float taps: a sum of up to 64 rounded magnitudes.
    constexpr double kRoundUp = 1.0 + 1.0e-6;

    // Builds both filters and the tap sums that the fast path's bounds use. Runs once, through
    // filters().
    Filters design()
    {
        Filters f {};
        double sum = 0.0, absoluteSum = 0.0;

        // Stage 1 is symmetric: half[j − 1] is the tap at ±(j − 0.5) samples, so each stored tap
        // counts twice in the sums. For example j = 1 gives the taps on the two samples either
        // side of the half point, at t = 0.5.
        for (int j = 1; j <= kHalfTaps; ++j)
        {
            f.half[j - 1] = static_cast<float> (windowedSinc (j - 0.5, kHalfTaps, 8.0));
            // The sums take the taps after rounding to float, since the kernels sum with those
            // values and the bounds must cover them.
            sum += 2.0 * f.half[j - 1];
            absoluteSum += 2.0 * std::fabs (f.half[j - 1]);
        }

        // The 2× signal holds the samples too: a bound on it must cover them.
        f.halfSum = std::max (1.0, std::fabs (sum)) * kRoundUp;
        f.halfAbsoluteSum = std::max (1.0, absoluteSum) * kRoundUp;
        // Each fine sum is a maximum over the phases, so each starts at zero.
        f.fineAbsoluteSum = f.fineNearSum = f.fineNextSum = f.fineFarSum = 0.0;

        for (int s = 0; s < kFinePhases; ++s)
        {
            double phaseAbsoluteSum = 0.0, nearSum = 0.0, nextSum = 0.0;

            for (int i = 0; i < kFineTaps; ++i)
            {
                // Phase s lies s/16 of a 2× step past value 7 of the sixteen values read, so tap i
                // sits at offset (i − 7) − s/16. Every offset lies within ±8, the half width. At s
                // = 0 the taps are 1 on value 7 and 0 elsewhere.
                const double tap = windowedSinc ((i - 7) - s / static_cast<double> (kFinePhases), kFineTaps / 2, 8.0);
                f.fine[i][s] = static_cast<float> (tap);
                phaseAbsoluteSum += std::fabs (f.fine[i][s]);

                // Taps 7 and 8 weigh the two 2× values that bound the interval, and taps 6 and 9
                // the next two out. fineCandidates bounds these from the values themselves and
                // bounds the remaining taps from the largest value in reach.
                if (i == 7 || i == 8)
                    nearSum += std::fabs (f.fine[i][s]);
                else if (i == 6 || i == 9)
                    nextSum += std::fabs (f.fine[i][s]);
            }

            // Each of the four sums is maximised over the phases on its own. Near + next + far can
            // therefore exceed fineAbsoluteSum, but every bound built from them still covers every
            // phase.
            f.fineAbsoluteSum = std::max (f.fineAbsoluteSum, phaseAbsoluteSum * kRoundUp);
            f.fineNearSum = std::max (f.fineNearSum, nearSum * kRoundUp);
            f.fineNextSum = std::max (f.fineNextSum, nextSum * kRoundUp);
            f.fineFarSum = std::max (f.fineFarSum, (phaseAbsoluteSum - nearSum - nextSum) * kRoundUp);
        }

        return f;
    }

    // Scalar kernel: one halfSample() per output, so out[i] is the value halfway between x[i] and
    // x[i + 1].
    void halfSamplesScalar (const float* x, int count, float* out) noexcept
    {
        const auto& f = filters();

        for (int i = 0; i < count; ++i)
            out[i] = halfSample (x + i, f);
    }

    // z + at[i] is the first of the sixteen 2× values that an interval reads. Each candidate gives
    // all 16 phases, and only the largest magnitude is kept. An empty list gives 0.
    float finePeakScalar (const float* z, const int* at, int count) noexcept
    {
        const auto& f = filters();
        float peak = 0.0f;

        for (int i = 0; i < count; ++i)
            for (int s = 0; s < kFinePhases; ++s)
                peak = std::max (peak, std::fabs (finePoint (z + at[i], s, f)));

        return peak;
    }

    // Groups of 8 start at x[0], and the last group takes whatever remains: count = 13 gives
    // groups 0..7 and 8..12. lo and hi need (count + 7) / 8 entries.
    void groupRangesScalar (const float* x, int count, float* lo, float* hi) noexcept
    {
        for (int g = 0; g * 8 < count; ++g)
        {
            lo[g] = hi[g] = x[g * 8];

            for (int i = g * 8 + 1; i < std::min (count, g * 8 + 8); ++i)
            {
                lo[g] = std::min (lo[g], x[i]);
                hi[g] = std::max (hi[g], x[i]);
            }
        }
    }

    void interleaveScalar (const float* a, const float* b, int count, float* out) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            out[2 * i] = a[i];
            out[2 * i + 1] = b[i];
        }
    }

    bool allFiniteScalar (const float* x, int count) noexcept
    {
        return std::all_of (x, x + count, [] (float v) { return std::isfinite (v); });
    }

    // Bounds in float: the constants round up, and a margin far above the float rounding of the
    // bound and of the sums it bounds.
    constexpr float kBoundMargin = 1.0f + 1.0e-4f;

    // Lists the intervals of a stretch whose points a bound cannot keep at or below above. x is
    // the stretch's first sample and h[i] is the half sample after x[i]; both are read from index
    // −4 to points + 3. Each entry is q + 1 for interval q, in ascending q: the index of the first
    // value it reads in the caller's 2× array, before the caller adds the stretch's offset.
    int fineCandidatesScalar (const float* x, const float* h, int points, float above, int* out) noexcept
    {
        const auto& f = filters();
        float reach = 0.0f;

        // The far taps reach 2× values q − 7 .. q + 8, which are samples and half samples up to
        // four beyond the stretch, so the largest magnitude among those bounds all of them.
        for (int i = -4; i < points + 4; ++i)
            reach = std::max ({ reach, std::fabs (x[i]), std::fabs (h[i]) });

        const float nearTaps = static_cast<float> (f.fineNearSum), nextTaps = static_cast<float> (f.fineNextSum),
                    farPart = reach * static_cast<float> (f.fineFarSum);

        // 2× value m (from the stretch's start, m ≥ −1) is x[m / 2] at even m, h[(m − 1) / 2] at odd m.
        const auto twice = [&] (int m) { return std::fabs (m % 2 == 0 ? x[m / 2] : h[m < 0 ? -1 : (m - 1) / 2]); };
        int count = 0;

        // Interval q runs from 2× value q to q + 1. For example, q = 5 has h[2] and x[3] nearest
        // and x[2] and h[3] next out, and it is written as 6.
        for (int q = 0; q < 2 * points; ++q)
        {
            const float nearest = std::max (twice (q), twice (q + 1));
            const float next = std::max (twice (q - 1), twice (q + 2));

            // A bound equal to above rules the interval out, because points at or below it need
            // not be found.
            if ((nearest * nearTaps + next * nextTaps + farPart) * kBoundMargin > above)
                out[count++] = q + 1;
        }

        return count;
    }

#if DORVI_RENDER_AVX2
    // Eight samples at a time: the intervals starting at each sample (even) and halfway after it
    // (odd). The samples and half samples are read where they were written long before, so the
    // loads never wait on a store.
    __attribute__ ((target ("avx2,fma"))) int fineCandidatesAvx2 (const float* x, const float* h, int points, float above,
                                                                  int* out) noexcept
    {
        // The vector loop takes eight samples per step, so any stretch whose length is not a
        // multiple of 8 uses the scalar kernel.
        if (points % 8 != 0)
            return fineCandidatesScalar (x, h, points, above, out);

        const auto& f = filters();
        const __m256 sign = _mm256_set1_ps (-0.0f);
        __m256 widest = _mm256_setzero_ps();

        // Samples and half samples −4 .. points + 4: whole vectors from −4 and the last from points − 4.
        for (int i = -4; i < points; i += 8)
            widest = _mm256_max_ps (widest, _mm256_max_ps (_mm256_andnot_ps (sign, _mm256_loadu_ps (x + i)),
                                                           _mm256_andnot_ps (sign, _mm256_loadu_ps (h + i))));
        widest = _mm256_max_ps (widest, _mm256_max_ps (_mm256_andnot_ps (sign, _mm256_loadu_ps (x + points - 4)),
                                                       _mm256_andnot_ps (sign, _mm256_loadu_ps (h + points - 4))));

        // Max steps against the swapped 128-bit halves, then the swapped pairs, then the
        // neighbours, leave the largest of the eight lanes in every lane. Lane 0 is then read.
        widest = _mm256_max_ps (widest, _mm256_permute2f128_ps (widest, widest, 1));
        widest = _mm256_max_ps (widest, _mm256_shuffle_ps (widest, widest, _MM_SHUFFLE (1, 0, 3, 2)));
        widest = _mm256_max_ps (widest, _mm256_shuffle_ps (widest, widest, _MM_SHUFFLE (2, 3, 0, 1)));

        // Most stretches end here: no point exceeds the largest value in reach times all the taps.
        if (_mm256_cvtss_f32 (widest) * static_cast<float> (f.fineAbsoluteSum) * kBoundMargin <= above)
            return 0;

        // From here the bound for each interval has the scalar kernel's form, with far computed
        // once for the whole stretch.
        const __m256 nearTaps = _mm256_set1_ps (static_cast<float> (f.fineNearSum)),
                     nextTaps = _mm256_set1_ps (static_cast<float> (f.fineNextSum)),
                     far = _mm256_mul_ps (widest, _mm256_set1_ps (static_cast<float> (f.fineFarSum))),
                     margin = _mm256_set1_ps (kBoundMargin), limit = _mm256_set1_ps (above);
        int count = 0;

        for (int i = 0; i < points; i += 8)
        {
            const __m256 sample = _mm256_andnot_ps (sign, _mm256_loadu_ps (x + i)),
                         nextSample = _mm256_andnot_ps (sign, _mm256_loadu_ps (x + i + 1)),
                         half = _mm256_andnot_ps (sign, _mm256_loadu_ps (h + i)),
                         halfBefore = _mm256_andnot_ps (sign, _mm256_loadu_ps (h + i - 1)),
                         halfAfter = _mm256_andnot_ps (sign, _mm256_loadu_ps (h + i + 1));

            // Interval 2n: from sample n to half n, reading half n − 1 and sample n + 1 next.
            // Interval 2n + 1: from half n to sample n + 1, reading sample n and half n + 1 next.
            const __m256 nearEven = _mm256_max_ps (sample, half), nextEven = _mm256_max_ps (halfBefore, nextSample);
            // Lane k of the even and odd vectors covers intervals 2(i + k) and 2(i + k) + 1.
            const __m256 nearOdd = _mm256_max_ps (half, nextSample), nextOdd = _mm256_max_ps (sample, halfAfter);
            const __m256 boundEven = _mm256_mul_ps (
                _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (nearEven, nearTaps), _mm256_mul_ps (nextEven, nextTaps)), far),
                margin);
            const __m256 boundOdd = _mm256_mul_ps (
                _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (nearOdd, nearTaps), _mm256_mul_ps (nextOdd, nextTaps)), far),
                margin);
            // The ordered greater-than lets a lane pass only when its bound exceeds above, as in
            // the scalar test.
            const auto even = static_cast<unsigned> (_mm256_movemask_ps (_mm256_cmp_ps (boundEven, limit, _CMP_GT_OQ)));
            const auto odd = static_cast<unsigned> (_mm256_movemask_ps (_mm256_cmp_ps (boundOdd, limit, _CMP_GT_OQ)));

            // Lanes are taken in ascending order, and the even interval before the odd one within
            // a lane, which keeps the output in ascending interval order. both &= both − 1 clears
            // the lowest set lane on each pass.
            for (unsigned both = even | odd; both != 0; both &= both - 1)
            {
                const int lane = __builtin_ctz (both);
                // Even interval 2n is written as 2n + 1 and odd interval 2n + 1 as 2n + 2: each is
                // the index of its first value, as in the scalar kernel.
                if ((even >> lane) & 1u)
                    out[count++] = 2 * (i + lane) + 1;
                if ((odd >> lane) & 1u)
                    out[count++] = 2 * (i + lane) + 2;
            }
        }

        return count;
    }

    __attribute__ ((target ("avx2,fma"))) void interleaveAvx2 (const float* a, const float* b, int count, float* out) noexcept
    {
        int i = 0;

        // Eight pairs per step give sixteen outputs; the remaining pairs go to the scalar loop.
        for (; i + 8 <= count; i += 8)
        {
            const __m256 va = _mm256_loadu_ps (a + i), vb = _mm256_loadu_ps (b + i);
            // unpacklo gives a0 b0 a1 b1 in the lower half and a4 b4 a5 b5 in the upper half, and
            // unpackhi does the same with 2, 3 and 6, 7. The permutes then join the lower halves
            // into out[2i .. 2i + 7] and the upper halves into the next eight.
            const __m256 low = _mm256_unpacklo_ps (va, vb), high = _mm256_unpackhi_ps (va, vb);
            _mm256_storeu_ps (out + 2 * i, _mm256_permute2f128_ps (low, high, 0x20));
            _mm256_storeu_ps (out + 2 * i + 8, _mm256_permute2f128_ps (low, high, 0x31));
        }

        interleaveScalar (a + i, b + i, count - i, out + 2 * i);
    }

    __attribute__ ((target ("avx2,fma"))) bool allFiniteAvx2 (const float* x, int count) noexcept
    {
        // A float is NaN or infinite exactly when all eight of its exponent bits are set.
        const __m256i exponent = _mm256_set1_epi32 (0x7f800000);
        __m256i nonFinite = _mm256_setzero_si256();
        int i = 0;

        for (; i + 8 <= count; i += 8)
        {
            const __m256i bits = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (x + i));
            // Lanes are OR-ed across the whole loop, so a single test at the end is enough.
            nonFinite = _mm256_or_si256 (nonFinite, _mm256_cmpeq_epi32 (_mm256_and_si256 (bits, exponent), exponent));
        }

        // The tail of fewer than eight samples is checked by the scalar kernel.
        return _mm256_testz_si256 (nonFinite, nonFinite) != 0 && allFiniteScalar (x + i, count - i);
    }

    __attribute__ ((target ("avx2,fma"))) void groupRangesAvx2 (const float* x, int count, float* lo, float* hi) noexcept
    {
        // Only whole groups use vectors. A partial last group goes to the scalar kernel, whose
        // numbering starts again at the offset pointers.
        const int whole = count / 8;

        for (int g = 0; g < whole; ++g)
        {
            const __m256 v = _mm256_loadu_ps (x + g * 8);
            // This is the same three-step reduction as for widest in fineCandidatesAvx2, done for
            // min and max together; lane 0 then holds the group's extremes.
            __m256 l = _mm256_min_ps (v, _mm256_permute2f128_ps (v, v, 1));
            __m256 h = _mm256_max_ps (v, _mm256_permute2f128_ps (v, v, 1));
            l = _mm256_min_ps (l, _mm256_shuffle_ps (l, l, _MM_SHUFFLE (1, 0, 3, 2)));
            h = _mm256_max_ps (h, _mm256_shuffle_ps (h, h, _MM_SHUFFLE (1, 0, 3, 2)));
            l = _mm256_min_ps (l, _mm256_shuffle_ps (l, l, _MM_SHUFFLE (2, 3, 0, 1)));
            h = _mm256_max_ps (h, _mm256_shuffle_ps (h, h, _MM_SHUFFLE (2, 3, 0, 1)));
            lo[g] = _mm256_cvtss_f32 (l);
            hi[g] = _mm256_cvtss_f32 (h);
        }

        if (whole * 8 < count)
            groupRangesScalar (x + whole * 8, count - whole * 8, lo + whole, hi + whole);
    }

    // Lane k of a sum belongs to point i + k: each sum still takes its pairs in order, and the
    // pair is added before the fused multiply-add, as halfSample() does.
    __attribute__ ((target ("avx2,fma"))) void halfSamplesAvx2 (const float* x, int count, float* out) noexcept
    {
        const auto& f = filters();
        int i = 0;

        // Four sums of eight in flight cover the latency of the fused multiply-adds.
        for (; i + 32 <= count; i += 32)
        {
            // Named, not an array: GCC keeps an array of vectors in memory.
            __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
            // near walks back from x[i] and far walks forward from x[i + 1], so tap j pairs x[i −
            // j] with x[i + 1 + j]. These are the same pairs in the same order as the loop below.
            // Output i reads x[i − 31] and output i + 31 reads up to x[i + 63].
            const float* near = x + i;
            const float* far = x + i + 1;

            for (int j = 0; j < kHalfTaps; ++j, --near, ++far)
            {
                const __m256 tap = _mm256_set1_ps (f.half[j]);
                a0 = _mm256_fmadd_ps (tap, _mm256_add_ps (_mm256_loadu_ps (near), _mm256_loadu_ps (far)), a0);
                a1 = _mm256_fmadd_ps (tap, _mm256_add_ps (_mm256_loadu_ps (near + 8), _mm256_loadu_ps (far + 8)), a1);
                a2 = _mm256_fmadd_ps (tap, _mm256_add_ps (_mm256_loadu_ps (near + 16), _mm256_loadu_ps (far + 16)), a2);
                a3 = _mm256_fmadd_ps (tap, _mm256_add_ps (_mm256_loadu_ps (near + 24), _mm256_loadu_ps (far + 24)), a3);
            }

            _mm256_storeu_ps (out + i, a0);
            _mm256_storeu_ps (out + i + 8, a1);
            _mm256_storeu_ps (out + i + 16, a2);
            _mm256_storeu_ps (out + i + 24, a3);
        }

        // The remaining whole groups of eight, then single points, use the same terms in the same
        // order.
        for (; i + 8 <= count; i += 8)
        {
            __m256 a = _mm256_setzero_ps();

            for (int j = 1; j <= kHalfTaps; ++j)
                a = _mm256_fmadd_ps (_mm256_set1_ps (f.half[j - 1]),
                                     _mm256_add_ps (_mm256_loadu_ps (x + i + 1 - j), _mm256_loadu_ps (x + i + j)), a);

            _mm256_storeu_ps (out + i, a);
        }

        for (; i < count; ++i)
            out[i] = halfSample (x + i, f);
    }

    // The same sums sixteen points at a time.
    __attribute__ ((target ("avx512f,avx2,fma"))) void halfSamplesAvx512 (const float* x, int count, float* out) noexcept
    {
        const auto& f = filters();
        int i = 0;

        // Four sums of sixteen give 64 points per step. The fewer than 64 points left go to the
        // AVX2 kernel, which is supported because hasAvx512() requires hasAvx2().
        for (; i + 64 <= count; i += 64)
        {
            __m512 a0 = _mm512_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
            const float* near = x + i;
            const float* far = x + i + 1;

            for (int j = 0; j < kHalfTaps; ++j, --near, ++far)
            {
                const __m512 tap = _mm512_set1_ps (f.half[j]);
                a0 = _mm512_fmadd_ps (tap, _mm512_add_ps (_mm512_loadu_ps (near), _mm512_loadu_ps (far)), a0);
                a1 = _mm512_fmadd_ps (tap, _mm512_add_ps (_mm512_loadu_ps (near + 16), _mm512_loadu_ps (far + 16)), a1);
                a2 = _mm512_fmadd_ps (tap, _mm512_add_ps (_mm512_loadu_ps (near + 32), _mm512_loadu_ps (far + 32)), a2);
                a3 = _mm512_fmadd_ps (tap, _mm512_add_ps (_mm512_loadu_ps (near + 48), _mm512_loadu_ps (far + 48)), a3);
            }

            _mm512_storeu_ps (out + i, a0);
            _mm512_storeu_ps (out + i + 16, a1);
            _mm512_storeu_ps (out + i + 32, a2);
            _mm512_storeu_ps (out + i + 48, a3);
        }

        halfSamplesAvx2 (x + i, count - i, out + i);
    }

    // Lanes are the 16 phases of one interval, each summing its taps in order; two intervals
    // at a time keep four sums in flight.
    __attribute__ ((target ("avx2,fma"))) float finePeakAvx2 (const float* z, const int* at, int count) noexcept
    {
        const auto& f = filters();
        const __m256 sign = _mm256_set1_ps (-0.0f);
        __m256 peak = _mm256_setzero_ps();
        int i = 0;

        // Two intervals per step; an odd last candidate takes the loop below.
        for (; i + 2 <= count; i += 2)
        {
            __m256 a0 = _mm256_setzero_ps(), b0 = a0, a1 = a0, b1 = a0;
            const float* z0 = z + at[i];
            const float* z1 = z + at[i + 1];

            for (int t = 0; t < kFineTaps; ++t)
            {
                // fine[t] holds tap t for the 16 phases, so low covers phases 0–7 and high covers
                // 8–15. The loads are aligned, so each row of fine must start on a 32-byte
                // boundary.
                const __m256 low = _mm256_load_ps (f.fine[t]), high = _mm256_load_ps (f.fine[t] + 8);
                const __m256 v0 = _mm256_set1_ps (z0[t]), v1 = _mm256_set1_ps (z1[t]);
                a0 = _mm256_fmadd_ps (low, v0, a0);
                b0 = _mm256_fmadd_ps (high, v0, b0);
                a1 = _mm256_fmadd_ps (low, v1, a1);
                b1 = _mm256_fmadd_ps (high, v1, b1);
            }

            peak = _mm256_max_ps (peak, _mm256_max_ps (_mm256_andnot_ps (sign, a0), _mm256_andnot_ps (sign, b0)));
            peak = _mm256_max_ps (peak, _mm256_max_ps (_mm256_andnot_ps (sign, a1), _mm256_andnot_ps (sign, b1)));
        }

        for (; i < count; ++i)
        {
            __m256 a = _mm256_setzero_ps(), b = _mm256_setzero_ps();

            for (int t = 0; t < kFineTaps; ++t)
            {
                const __m256 v = _mm256_set1_ps (z[at[i] + t]);
                a = _mm256_fmadd_ps (_mm256_load_ps (f.fine[t]), v, a);
                b = _mm256_fmadd_ps (_mm256_load_ps (f.fine[t] + 8), v, b);
            }

            peak = _mm256_max_ps (peak, _mm256_max_ps (_mm256_andnot_ps (sign, a), _mm256_andnot_ps (sign, b)));
        }

        // Each lane holds the largest magnitude seen at its phase position, and the result is the
        // largest lane. With no candidates it is 0.
        alignas (32) float lanes[8];
        _mm256_store_ps (lanes, peak);
        return *std::max_element (lanes, lanes + 8);
    }
#endif
} // namespace

// Designed on first use. The function-local static runs design() once, even when the first calls
// are concurrent.
const Filters& filters()
{
    static const Filters f = design();
    return f;
}

// AVX-512 is checked first only here. Each processor check is cached by the cpu:: functions.
void halfSamples (const float* x, int count, float* out) noexcept
{
#if DORVI_RENDER_AVX2
    if (cpu::hasAvx512())
        return halfSamplesAvx512 (x, count, out);
    if (cpu::hasAvx2())
        return halfSamplesAvx2 (x, count, out);
#endif
    halfSamplesScalar (x, count, out);
}

void interleave (const float* a, const float* b, int count, float* out) noexcept
{
#if DORVI_RENDER_AVX2
    if (cpu::hasAvx2())
        return interleaveAvx2 (a, b, count, out);
#endif
    interleaveScalar (a, b, count, out);
}

bool allFinite (const float* x, int count) noexcept
{
#if DORVI_RENDER_AVX2
    if (cpu::hasAvx2())
        return allFiniteAvx2 (x, count);
#endif
    return allFiniteScalar (x, count);
}

// Either kernel leaves out only intervals that cannot exceed above. The vector kernel can return
// an empty list where the scalar one lists intervals, because it first drops the whole stretch
// when the largest value times fineAbsoluteSum cannot exceed above.
int fineCandidates (const float* x, const float* h, int points, float above, int* out) noexcept
{
#if DORVI_RENDER_AVX2
    if (cpu::hasAvx2())
        return fineCandidatesAvx2 (x, h, points, above, out);
#endif
    return fineCandidatesScalar (x, h, points, above, out);
}

// x must hold count values. lo and hi take one entry per group of 8, with a partial last group.
void groupRanges (const float* x, int count, float* lo, float* hi) noexcept
{
#if DORVI_RENDER_AVX2
    if (cpu::hasAvx2())
        return groupRangesAvx2 (x, count, lo, hi);
#endif
    groupRangesScalar (x, count, lo, hi);
}

// z must hold sixteen values from each at[i]. The result is the largest magnitude over all phases
// of the listed intervals.
float finePeak (const float* z, const int* at, int count) noexcept
{
#if DORVI_RENDER_AVX2
    if (cpu::hasAvx2())
        return finePeakAvx2 (z, at, count);
#endif
    return finePeakScalar (z, at, count);
}

} // namespace render::interpolation

#include "dsp/TruePeak.h"
#include "dsp/TruePeakKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if DORVI_X86_KERNELS
#include <immintrin.h>
#endif

namespace dorvi
{

namespace
{
    constexpr int kTaps = TruePeak::kTaps, kPhases = TruePeak::kPhases;

    // Interpolated outputs judged together by one bound: short, so a stretch of music spans a
    // small range of values and its bound stays close to what the sums give.
    constexpr int kStretch = 8;
    constexpr int kLargestChunk = 256;

    constexpr double magnitude (double x) { return x < 0.0 ? -x : x; }

    // D = the largest |sum of a phase's taps|, G = the largest sum of |taps| of a phase.
    constexpr double largestPhaseSum()
    {
        double d = 0.0;
        for (int p = 0; p < kPhases; ++p)
        {
            double sum = 0.0;
            for (int k = 0; k < kTaps; ++k)
                sum += TruePeak::kCoeffs[p * kTaps + k];
            d = magnitude (sum) > d ? magnitude (sum) : d;
        }
        return d;
    }

    constexpr double largestAbsoluteSum()
    {
        double g = 0.0;
        for (int p = 0; p < kPhases; ++p)
        {
            double sum = 0.0;
            for (int k = 0; k < kTaps; ++k)
                sum += magnitude (TruePeak::kCoeffs[p * kTaps + k]);
            g = sum > g ? sum : g;
        }
        return g;
    }

    constexpr double kD = largestPhaseSum(), kG = largestAbsoluteSum();

    // The bound is computed in float: the constants round up, and the margins cover its rounding
    // (below 2^-21 of the largest sample times D + G) ten times over, and underflow.
    constexpr float kDf = static_cast<float> (kD) * 1.00001f, kGf = static_cast<float> (kG) * 1.00001f;
    constexpr float kRelativeMargin = 1.0001f, kAbsoluteMargin = 1.0e-5f, kFloorMargin = 1.0e-30f;

    constexpr int kMaxGroups = kLargestChunk / kStretch;
    constexpr int kWholeChunksAfterOne = 7;

    // Group ranges with the two groups before the chunk in front, padded for whole vectors.
    struct Ranges
    {
        alignas (32) float lo[kMaxGroups + 2 + 8];
        alignas (32) float hi[kMaxGroups + 2 + 8];
    };

    /** The range of each group of 8 samples (the last one may be shorter) into lo/hi from index
        2 on; a group holding a NaN or an infinity, which the sums count as 1000000.0, gets the
        whole float range. */
    void groupRangesScalar (const float* x, int count, Ranges& r) noexcept
    {
        for (int g = 0; g * kStretch < count; ++g)
        {
            float l = std::numeric_limits<float>::max(), h = std::numeric_limits<float>::lowest();

            for (int i = g * kStretch; i < std::min (count, (g + 1) * kStretch); ++i)
            {
                if (! std::isfinite (x[i]))
                {
                    l = std::numeric_limits<float>::lowest();
                    h = std::numeric_limits<float>::max();
                    break;
                }

                l = std::min (l, x[i]);
                h = std::max (h, x[i]);
            }

            r.lo[g + 2] = l;
            r.hi[g + 2] = h;
        }
    }

    /** A value that no interpolated value of outputs 8j .. 8j + 7 can exceed, as the sums compute
        it, for every stretch j. Those outputs read samples 8j - 11 .. 8j + 7, which lie in groups
        j - 2 to j, between lo and hi. Writing each sample as c + d with c the middle of that
        range and |d| at most half of it, h, a phase sum is at most |c| · D + h · G. The sums'
        products are exact and their additions round by less than 2^-49 · G · max|x| in all; this
        bound, in float, by less than 2^-21 · (D + G) · max|x|: the margins are ten times wider.
        An overflow gives infinity, which rules nothing out. */
    float boundsScalar (const Ranges& r, int stretches, float* bounds) noexcept
    {
        float largestBound = 0.0f;

        for (int j = 0; j < stretches; ++j)
        {
            const float lo = std::min (std::min (r.lo[j], r.lo[j + 1]), r.lo[j + 2]);
            const float hi = std::max (std::max (r.hi[j], r.hi[j + 1]), r.hi[j + 2]);
            const float c = 0.5f * (hi + lo), h = 0.5f * (hi - lo), largest = std::max (std::fabs (hi), std::fabs (lo));
            bounds[j] = (std::fabs (c) * kDf + h * kGf) * kRelativeMargin + largest * kAbsoluteMargin + kFloorMargin;
            largestBound = std::max (largestBound, bounds[j]);
        }

        return largestBound;
    }

#if DORVI_X86_KERNELS
    __attribute__ ((target ("avx2"))) void groupRangesAvx2 (const float* x, int count, Ranges& r) noexcept
    {
        const __m256i exponent = _mm256_set1_epi32 (0x7f800000);
        const int whole = count / kStretch;
        __m256i nonFinite = _mm256_setzero_si256();
        int g = 0;

        // Eight groups at a time, reduced side by side: lane i of the result is group g + i.
        for (; g + 8 <= whole; g += 8)
        {
            __m256 v[8];
            for (int i = 0; i < 8; ++i)
            {
                v[i] = _mm256_loadu_ps (x + (g + i) * kStretch);
                nonFinite = _mm256_or_si256 (
                    nonFinite, _mm256_cmpeq_epi32 (_mm256_and_si256 (_mm256_castps_si256 (v[i]), exponent), exponent));
            }

            __m256 lo4[4], hi4[4];
            for (int i = 0; i < 4; ++i)
            {
                const __m256 a = _mm256_unpacklo_ps (v[2 * i], v[2 * i + 1]), b = _mm256_unpackhi_ps (v[2 * i], v[2 * i + 1]);
                lo4[i] = _mm256_min_ps (a, b);
                hi4[i] = _mm256_max_ps (a, b);
            }

            __m256 lo2[2], hi2[2];
            for (int i = 0; i < 2; ++i)
            {
                lo2[i] = _mm256_min_ps (_mm256_shuffle_ps (lo4[2 * i], lo4[2 * i + 1], _MM_SHUFFLE (1, 0, 1, 0)),
                                        _mm256_shuffle_ps (lo4[2 * i], lo4[2 * i + 1], _MM_SHUFFLE (3, 2, 3, 2)));
                hi2[i] = _mm256_max_ps (_mm256_shuffle_ps (hi4[2 * i], hi4[2 * i + 1], _MM_SHUFFLE (1, 0, 1, 0)),
                                        _mm256_shuffle_ps (hi4[2 * i], hi4[2 * i + 1], _MM_SHUFFLE (3, 2, 3, 2)));
            }

            _mm256_storeu_ps (r.lo + g + 2, _mm256_min_ps (_mm256_permute2f128_ps (lo2[0], lo2[1], 0x20),
                                                           _mm256_permute2f128_ps (lo2[0], lo2[1], 0x31)));
            _mm256_storeu_ps (r.hi + g + 2, _mm256_max_ps (_mm256_permute2f128_ps (hi2[0], hi2[1], 0x20),
                                                           _mm256_permute2f128_ps (hi2[0], hi2[1], 0x31)));
        }

        for (; g < whole; ++g)
        {
            const __m256 v = _mm256_loadu_ps (x + g * kStretch);
            nonFinite =
                _mm256_or_si256 (nonFinite, _mm256_cmpeq_epi32 (_mm256_and_si256 (_mm256_castps_si256 (v), exponent), exponent));

            __m256 l = _mm256_min_ps (v, _mm256_permute2f128_ps (v, v, 1));
            __m256 h = _mm256_max_ps (v, _mm256_permute2f128_ps (v, v, 1));
            l = _mm256_min_ps (l, _mm256_shuffle_ps (l, l, _MM_SHUFFLE (1, 0, 3, 2)));
            h = _mm256_max_ps (h, _mm256_shuffle_ps (h, h, _MM_SHUFFLE (1, 0, 3, 2)));
            l = _mm256_min_ps (l, _mm256_shuffle_ps (l, l, _MM_SHUFFLE (2, 3, 0, 1)));
            h = _mm256_max_ps (h, _mm256_shuffle_ps (h, h, _MM_SHUFFLE (2, 3, 0, 1)));
            r.lo[g + 2] = _mm256_cvtss_f32 (l);
            r.hi[g + 2] = _mm256_cvtss_f32 (h);
        }

        // Rare: a chunk with a non-finite sample is ranged again, group by group.
        if (_mm256_movemask_epi8 (nonFinite) != 0)
            return groupRangesScalar (x, count, r);

        if (whole * kStretch < count)
        {
            Ranges last;
            groupRangesScalar (x + whole * kStretch, count - whole * kStretch, last);
            r.lo[whole + 2] = last.lo[2];
            r.hi[whole + 2] = last.hi[2];
        }
    }

    __attribute__ ((target ("avx2"))) float boundsAvx2 (const Ranges& r, int stretches, float* bounds) noexcept
    {
        // A short block's ranges were just stored one by one: vector loads across them would
        // wait for the stores, which costs more than the scalar bounds.
        if (stretches < 8)
            return boundsScalar (r, stretches, bounds);

        __m256 largestBound = _mm256_setzero_ps();
        const __m256 half = _mm256_set1_ps (0.5f), d = _mm256_set1_ps (kDf), g = _mm256_set1_ps (kGf);
        const __m256 relative = _mm256_set1_ps (kRelativeMargin), absolute = _mm256_set1_ps (kAbsoluteMargin);
        const __m256 floorMargin = _mm256_set1_ps (kFloorMargin);
        const __m256 magnitude = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));

        const __m256i laneIndex = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);

        for (int j = 0; j < stretches; j += 8)
        {
            const __m256 lo = _mm256_min_ps (_mm256_min_ps (_mm256_loadu_ps (r.lo + j), _mm256_loadu_ps (r.lo + j + 1)),
                                             _mm256_loadu_ps (r.lo + j + 2));
            const __m256 hi = _mm256_max_ps (_mm256_max_ps (_mm256_loadu_ps (r.hi + j), _mm256_loadu_ps (r.hi + j + 1)),
                                             _mm256_loadu_ps (r.hi + j + 2));
            const __m256 c = _mm256_and_ps (magnitude, _mm256_mul_ps (half, _mm256_add_ps (hi, lo)));
            const __m256 h = _mm256_mul_ps (half, _mm256_sub_ps (hi, lo));
            const __m256 largest = _mm256_max_ps (_mm256_and_ps (magnitude, hi), _mm256_and_ps (magnitude, lo));
            const __m256 spread = _mm256_add_ps (_mm256_mul_ps (c, d), _mm256_mul_ps (h, g));
            const __m256 bound =
                _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (spread, relative), _mm256_mul_ps (largest, absolute)), floorMargin);
            _mm256_storeu_ps (bounds + j, bound);

            // Lanes past the last stretch take no part in the largest.
            const __m256i real = _mm256_cmpgt_epi32 (_mm256_set1_epi32 (stretches - j), laneIndex);
            largestBound = _mm256_max_ps (largestBound, _mm256_and_ps (_mm256_castsi256_ps (real), bound));
        }

        __m256 m = _mm256_max_ps (largestBound, _mm256_permute2f128_ps (largestBound, largestBound, 1));
        m = _mm256_max_ps (m, _mm256_shuffle_ps (m, m, _MM_SHUFFLE (1, 0, 3, 2)));
        m = _mm256_max_ps (m, _mm256_shuffle_ps (m, m, _MM_SHUFFLE (2, 3, 0, 1)));
        return _mm256_cvtss_f32 (m);
    }
#endif

    using Sums = double (*) (const double* window, int count) noexcept;
    using Widen = void (*) (double* out, const float* in, int count) noexcept;
    using GroupRanges = void (*) (const float* x, int count, Ranges& r) noexcept;
    using Bounds = float (*) (const Ranges& r, int stretches, float* bounds) noexcept; // the largest
    using Full = double (*) (double* window, const float* samples, int count) noexcept;

    double fullScalar (double* window, const float* samples, int count) noexcept
    {
        kernels::widenScalar (window + kTaps, samples, count);
        return kernels::truePeakScalar (window, count);
    }

    struct Kernels
    {
        Sums sums;
        Widen widen;
        GroupRanges ranges;
        Bounds bounds;
        Full full; // the widest path's kernel, for chunks where nearly everything needs summing
    };

    Kernels kernelsFor (TruePeak::Path path) noexcept
    {
#if DORVI_X86_KERNELS
        // The AVX2 sums are as fast as the widest kernel on the short runs summed here.
        if (path != TruePeak::Path::reference)
            return { kernels::truePeakSumsAvx2, kernels::widenAvx2, groupRangesAvx2, boundsAvx2,
                     path == TruePeak::Path::avx512 ? kernels::truePeakAvx512 : kernels::truePeakAvx2 };
#else
        (void) path;
#endif
        return { kernels::truePeakScalar, kernels::widenScalar, groupRangesScalar, boundsScalar, fullScalar };
    }

    struct ChunkPeak
    {
        double found;
        bool summedWhole; // nearly every stretch needed its sums: the bounds did not pay
    };

    /** The largest interpolated value of a chunk of `count` samples wherever it can exceed
        `above`, or `above` itself if nothing can. window[0..11] holds the twelve samples before
        the chunk, widened; the chunk's samples are widened into window[12..] only where they are
        summed, and its last twelve always (they start the next chunk). The stretch with the
        largest bound is summed first: its value usually rules out most of the others. */
    ChunkPeak peakAbove (const Kernels& k, double* window, const float* samples, int count, double above) noexcept
    {
        Ranges ranges;
        alignas (32) float bounds[kMaxGroups + 8];
        const int stretches = (count + kStretch - 1) / kStretch;

        // The twelve samples before the chunk stand in for groups -2 and -1 (floats widened, or
        // 1000000.0: exact in float either way).
        float before = static_cast<float> (window[1]), beforeHigh = before;
        for (int i = 2; i < kTaps; ++i)
        {
            before = std::min (before, static_cast<float> (window[i]));
            beforeHigh = std::max (beforeHigh, static_cast<float> (window[i]));
        }

        ranges.lo[0] = ranges.lo[1] = before;
        ranges.hi[0] = ranges.hi[1] = beforeHigh;
        k.ranges (samples, count, ranges);
        for (int g = stretches + 2; g < stretches + 2 + 8; ++g)
            ranges.lo[g] = ranges.hi[g] = 0.0f; // read by the lanes past the last stretch
        const float largestBound = k.bounds (ranges, stretches, bounds);

        double found = above;

        if (static_cast<double> (largestBound) > found)
        {
            const auto sum = [&] (int fromStretch, int toStretch) {
                const int first = fromStretch * kStretch, last = std::min (toStretch * kStretch, count);
                const int widenFrom = std::max (first - (kTaps - 1), 0);
                k.widen (window + kTaps + widenFrom, samples + widenFrom, last - widenFrom);
                found = std::max (found, k.sums (window + first, last - first));
            };

            const int best = static_cast<int> (std::find (bounds, bounds + stretches, largestBound) - bounds);
            sum (best, best + 1);
            bounds[best] = 0.0f;

            int needed = 0;
            for (int j = 0; j < stretches; ++j)
                needed += static_cast<double> (bounds[j]) > found ? 1 : 0;

            // Noise and the like: summing everything in one go is cheaper than stretch by stretch.
            if (2 * needed > stretches)
                return { std::max (found, k.full (window, samples, count)), true };

            for (int j = 0; j < stretches;)
            {
                if (static_cast<double> (bounds[j]) <= found)
                {
                    ++j;
                    continue;
                }

                // A run of needed stretches, taking in single gaps: one call instead of two.
                int end = j + 1;
                while (end < stretches
                       && (static_cast<double> (bounds[end]) > found
                           || (end + 1 < stretches && static_cast<double> (bounds[end + 1]) > found)))
                    ++end;

                sum (j, end);
                j = end;
            }
        }

        const int tail = std::min (count, kTaps);
        k.widen (window + kTaps + count - tail, samples + count - tail, tail);
        return { found, false };
    }
} // namespace

float TruePeak::processAbove (const float* samples, int numSamples, float floor) noexcept
{
    return processAboveWith (fastestPath(), samples, numSamples, floor);
}

float TruePeak::processAboveWith (Path path, const float* samples, int numSamples, float floor) noexcept
{
    if (numSamples <= 0)
        return 0.0f;

    // With nothing held (a view has just taken its value, or the maximum was reset) the exact
    // peak is wanted whatever it is, and on music bounds rule out too little of a block to pay.
    if (! (floor > 0.0f))
        return processWith (path, samples, numSamples);

    static_assert (kChunk <= kLargestChunk);
    const auto k = kernelsFor (path);

    // Compared in double: a sum at or below the floor's double rounds to a float at or below it.
    const double limit = static_cast<double> (floor);

    alignas (64) double window[kTaps + kChunk];
    std::memcpy (window, history + writePos, kTaps * sizeof (double));

    // Only values above the limit are ever kept, so a block that cannot exceed it answers 0.
    double found = limit;

    for (int done = 0; done < numSamples;)
    {
        const int count = std::min (kChunk, numSamples - done);

        // After a chunk that needed nearly all its sums, the next few are summed whole straight
        // away, without bounds: on noise this costs what process() costs.
        if (wholeChunksAhead > 0)
        {
            --wholeChunksAhead;
            found = std::max (found, k.full (window, samples + done, count));
        }
        else
        {
            const auto chunk = peakAbove (k, window, samples + done, count, found);
            found = chunk.found;
            wholeChunksAhead = chunk.summedWhole ? kWholeChunksAfterOne : 0;
        }

        std::memmove (window, window + count, kTaps * sizeof (double));
        done += count;
    }

    keepHistory (window, numSamples);
    return found > limit ? kernels::toFinitePeak (found) : 0.0f;
}

} // namespace dorvi

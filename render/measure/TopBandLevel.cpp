/*
 * Measures the strongest content near the top of the band: input is multiplied by (−1)^n to move
 * that band down to zero, kept in a buffer of kBlock samples plus kHalf of context each side, and
 * each full block is low-pass filtered with a symmetric 33-tap filter while the largest |output|
 * is kept. add may be called any number of times, and finish once at the end, which pads with
 * silence and filters the rest. The AVX2 path and the scalar path compute the same block peak.
 */
#include "render/measure/TopBandLevel.h"

#include "render/measure/CpuFeatures.h"
#include "render/measure/KaiserWindow.h"

#include <algorithm>
#include <cmath>

namespace render
{

// shifted starts zeroed with buffered at 2·kHalf, so the first outputs are centred on silence
// before the stream.
TopBandLevel::TopBandLevel() : taps (kHalf + 1), shifted (kBlock + 2 * kHalf, 0.0f)
{
    // A Kaiser-windowed (β 7) low-pass at 0.1 of the rate, its gain 1 at zero.
    double sum = 0.0;
    std::vector<double> t (kHalf + 1);

    for (int k = 0; k <= kHalf; ++k)
    {
        // r reaches only 16/17 at the outermost tap, so the window never zeroes it.
        const double r = k / (kHalf + 1.0);
        // Ideal low-pass at cutoff 0.1: sin(2π·0.1·k)/(πk), whose limit at k = 0 is 2·0.1 = 0.2.
        const double ideal = k == 0 ? 0.2 : std::sin (2.0 * M_PI * 0.1 * k) / (M_PI * k);
        t[static_cast<size_t> (k)] = ideal * kaiserWindow (r, 7.0);
        // The centre counts once and every other tap twice (it appears on both sides), so dividing
        // by sum gives a gain of exactly 1 at zero frequency.
        sum += (k == 0 ? 1.0 : 2.0) * t[static_cast<size_t> (k)];
    }

    for (int k = 0; k <= kHalf; ++k)
        taps[static_cast<size_t> (k)] = static_cast<float> (t[static_cast<size_t> (k)] / sum);
}

void TopBandLevel::add (const float* samples, int count)
{
    // A sample that is not finite passes through; the reference reading reports it.
    while (count > 0)
    {
        // A full buffer is filtered only when more input arrives, so the last full block waits for
        // the next add or for finish.
        if (buffered == kBlock + 2 * kHalf)
        {
            filterBlock (kBlock);
            // The last 2·kHalf values become the next block's left context and its first centres,
            // so no output is skipped or repeated across blocks.
            std::copy (shifted.end() - 2 * kHalf, shifted.end(), shifted.begin());
            buffered = 2 * kHalf;
        }

        const int take = std::min (count, kBlock + 2 * kHalf - buffered);
        float* out = shifted.data() + buffered;
        // The sign follows the stream position, not the call: after 3 samples, the next call's
        // first sample is n = 3, sign −1.
        const float sign = received % 2 == 0 ? 1.0f : -1.0f;

        for (int i = 0; i < take; ++i)
            out[i] = sign * samples[i];

        // Flips the odd offsets within this call, so value i gets (−1)^(received + i).
        for (int i = 1; i < take; i += 2)
            out[i] = -out[i];

        buffered += take;
        received += take;
        samples += take;
        count -= take;
    }
}

double TopBandLevel::finish()
{
    // kHalf zeros give the last samples their right-hand context, as silence after the end.
    const float zeros[kHalf] {};
    add (zeros, kHalf);

    // With 100 samples, positions 0..147 are buffered and 116 outputs are filtered, centred from
    // 16 before the stream to its last sample.
    filterBlock (buffered - 2 * kHalf);
    return peak;
}

namespace
{
    // Tap by tap over the block: independent sums, so they run as vectors.
    // Inlined into each caller, so each vectorises it for its own processor.
    inline __attribute__ ((always_inline)) float filteredPeak (const float* centre, const float* taps, int half, int count,
                                                               float* out) noexcept
    {
        for (int i = 0; i < count; ++i)
            out[i] = taps[0] * centre[i];

        // k outside and i inside keeps each inner loop's sums independent, so it runs as vectors.
        for (int k = 1; k <= half; ++k)
            for (int i = 0; i < count; ++i)
                out[i] += taps[k] * (centre[i - k] + centre[i + k]);

        float peak = 0.0f;
        for (int i = 0; i < count; ++i)
            peak = std::max (peak, std::fabs (out[i]));
        return peak;
    }

#if DORVI_RENDER_AVX2
    // Four vectors of outputs at a time, each summed tap by tap in a register.
    __attribute__ ((target ("avx2,fma"))) float filteredPeakAvx2 (const float* centre, const float* taps, int half, int count,
                                                                  float* out) noexcept
    {
        // −0.0f is the sign bit alone; andnot with it clears the sign, giving |a|.
        const __m256 sign = _mm256_set1_ps (-0.0f);
        __m256 largest = _mm256_setzero_ps();
        int i = 0;

        // Each pass makes 32 outputs in four registers; fewer than 32 left go to the scalar
        // filteredPeak, which alone writes out.
        for (; i + 32 <= count; i += 32)
        {
            const __m256 t0 = _mm256_set1_ps (taps[0]);
            __m256 a0 = _mm256_mul_ps (t0, _mm256_loadu_ps (centre + i)),
                   a1 = _mm256_mul_ps (t0, _mm256_loadu_ps (centre + i + 8)),
                   a2 = _mm256_mul_ps (t0, _mm256_loadu_ps (centre + i + 16)),
                   a3 = _mm256_mul_ps (t0, _mm256_loadu_ps (centre + i + 24));

            for (int k = 1; k <= half; ++k)
            {
                const __m256 t = _mm256_set1_ps (taps[k]);
                const float* before = centre + i - k;
                const float* after = centre + i + k;
                a0 = _mm256_fmadd_ps (t, _mm256_add_ps (_mm256_loadu_ps (before), _mm256_loadu_ps (after)), a0);
                a1 = _mm256_fmadd_ps (t, _mm256_add_ps (_mm256_loadu_ps (before + 8), _mm256_loadu_ps (after + 8)), a1);
                a2 = _mm256_fmadd_ps (t, _mm256_add_ps (_mm256_loadu_ps (before + 16), _mm256_loadu_ps (after + 16)), a2);
                a3 = _mm256_fmadd_ps (t, _mm256_add_ps (_mm256_loadu_ps (before + 24), _mm256_loadu_ps (after + 24)), a3);
            }

            largest =
                _mm256_max_ps (largest, _mm256_max_ps (_mm256_max_ps (_mm256_andnot_ps (sign, a0), _mm256_andnot_ps (sign, a1)),
                                                       _mm256_max_ps (_mm256_andnot_ps (sign, a2), _mm256_andnot_ps (sign, a3))));
        }

        // _mm256_store_ps needs 32-byte alignment.
        alignas (32) float lanes[8];
        _mm256_store_ps (lanes, largest);
        const float rest = filteredPeak (centre + i, taps, half, count - i, out);
        // With count below 32, largest stays zero and only the tail counts.
        return std::max (*std::max_element (lanes, lanes + 8), rest);
    }
#endif
} // namespace

void TopBandLevel::filterBlock (int count)
{
    // count is at most kBlock, since buffered never exceeds kBlock + 2·kHalf.
    float out[kBlock];
    const float* centre = shifted.data() + kHalf;

#if DORVI_RENDER_AVX2
    // Compiled in, but taken only on a processor that reports AVX2.
    if (cpu::hasAvx2())
    {
        peak = std::max (peak, filteredPeakAvx2 (centre, taps.data(), kHalf, count, out));
        return;
    }
#endif

    peak = std::max (peak, filteredPeak (centre, taps.data(), kHalf, count, out));
}

} // namespace render

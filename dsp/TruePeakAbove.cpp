#include "dsp/TruePeak.h"
#include "dsp/TruePeakKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

    /** A value no interpolated value of outputs [first, last) can exceed, as the sums compute it.
        Output i reads window[i + 1 .. i + 12]; writing each of those samples as c + d with c the
        middle of their range and |d| at most half the range h, a phase sum is at most
        |c| · D + h · G. Its products are exact and its eleven additions round by less than
        2^-49 · G · max|x| in all, and c and h by a few units in the last place of max|x|: the
        margins below are a thousand times wider than all of that together. */
    double boundOf (const double* window, int first, int last) noexcept
    {
        double lo = window[first + 1], hi = lo;

        for (int k = first + 2; k <= last + kTaps - 1; ++k)
        {
            lo = window[k] < lo ? window[k] : lo;
            hi = window[k] > hi ? window[k] : hi;
        }

        const double c = 0.5 * (hi + lo), h = 0.5 * (hi - lo);
        const double largest = std::max (std::fabs (hi), std::fabs (lo));
        return (std::fabs (c) * kD + h * kG) * (1.0 + 1.0e-12) + largest * kG * 1.0e-12 + 1.0e-300;
    }

    using Sums = double (*) (const double* window, int count) noexcept;

    Sums sumsFor (TruePeak::Path path) noexcept
    {
#if DORVI_X86_KERNELS
        if (path != TruePeak::Path::reference)
            return kernels::truePeakSumsAvx2; // as fast as the widest kernel on short runs
#else
        (void) path;
#endif
        return kernels::truePeakScalar;
    }

    void widen (TruePeak::Path path, double* out, const float* in, int count) noexcept
    {
#if DORVI_X86_KERNELS
        if (path != TruePeak::Path::reference)
            return kernels::widenAvx2 (out, in, count);
#else
        (void) path;
#endif
        kernels::widenScalar (out, in, count);
    }

    /** The largest interpolated value of a chunk (outputs 0..count - 1 of the window) wherever
        it can exceed `above`, or `above` itself if nothing can. The stretch with the largest
        bound is summed first: its value usually rules out most of the others. */
    double peakAbove (Sums sums, const double* window, int count, double above) noexcept
    {
        constexpr int kMaxStretches = kLargestChunk / kStretch;
        double bounds[kMaxStretches];
        const int stretches = (count + kStretch - 1) / kStretch;
        int best = 0;

        for (int j = 0; j < stretches; ++j)
        {
            bounds[j] = boundOf (window, j * kStretch, std::min ((j + 1) * kStretch, count));
            best = bounds[j] > bounds[best] ? j : best;
        }

        double found = above;

        if (bounds[best] <= found)
            return found;

        const auto sumStretches = [&] (int from, int to) {
            const int first = from * kStretch, last = std::min (to * kStretch, count);
            found = std::max (found, sums (window + first, last - first));
        };

        sumStretches (best, best + 1);
        bounds[best] = 0.0;

        for (int j = 0; j < stretches;)
        {
            if (bounds[j] <= found)
            {
                ++j;
                continue;
            }

            int end = j + 1;
            while (end < stretches && bounds[end] > found)
                ++end;

            sumStretches (j, end);
            j = end;
        }

        return found;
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

    static_assert (kChunk <= kLargestChunk);
    const Sums sums = sumsFor (path);

    // Compared in double: a sum at or below the floor's double rounds to a float at or below it.
    const double limit = floor > 0.0f ? static_cast<double> (floor) : 0.0;

    alignas (64) double window[kTaps + kChunk];
    std::memcpy (window, history + writePos, kTaps * sizeof (double));

    // Only values above the limit are ever kept, so a block that cannot exceed it answers 0.
    double found = limit;

    for (int done = 0; done < numSamples;)
    {
        const int count = std::min (kChunk, numSamples - done);
        widen (path, window + kTaps, samples + done, count);
        found = peakAbove (sums, window, count, found);
        std::memmove (window, window + count, kTaps * sizeof (double));
        done += count;
    }

    keepHistory (window, numSamples);
    return found > limit ? kernels::toFinitePeak (found) : 0.0f;
}

} // namespace dorvi

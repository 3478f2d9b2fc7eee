#include "render/measure/InterSamplePeak.h"

#include "render/measure/InterSamplePeakFilters.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace render
{

using namespace interpolation;

namespace
{
    // Points judged by one bound of the stage-1 sums, and 2× intervals by one of the stage-2 sums.
    constexpr int kStretch = 16;
    constexpr int kGroup = 8;

    // How far above its samples an estimate looks for the peak: 3 dB.
    constexpr float kEstimateReach = 1.4125f;

    // Bounds are in double from float ranges; the sums they bound round by less than 2^-24 per
    // term (below 0.0002 dB of the largest sample): a relative margin ten times that covers them.
    constexpr double kMargin = 1.0 + 1.0e-4;

    struct Range
    {
        Range() = default;
        Range (float l, float h) : lo (l), hi (h) {}

        float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();

        void add (Range r) noexcept
        {
            lo = std::min (lo, r.lo);
            hi = std::max (hi, r.hi);
        }

        /** The most a sum of taps can give over values in this range: with each value c + d,
            c the middle and |d| at most h, at most |c| · sum + h · absoluteSum. */
        double bound (double sum, double absoluteSum) const noexcept
        {
            const double c = 0.5 * (static_cast<double> (hi) + lo), h = 0.5 * (static_cast<double> (hi) - lo);
            return (std::fabs (c) * sum + h * absoluteSum) * kMargin;
        }
    };

    /** The 2× value at index m: the samples at even indices, stage 1 halfway at odd ones. */
    float twiceValue (const float* x, long m, const Filters& f) noexcept
    {
        const long n = m >= 0 ? m / 2 : -((1 - m) / 2);
        return m % 2 == 0 ? x[n] : halfSample (x + n, f);
    }
} // namespace

InterSamplePeak::InterSamplePeak (Path p) : path (p), buffer (kChunk + 2 * kReach, 0.0f), head (2 * kReach + 1, 0.0f)
{
    // The evaluation starts kReach before the first sample, over silence.
    buffered = 2 * kReach;
}

void InterSamplePeak::add (const float* samples, int count)
{
    if (count <= 0 || nonFinite)
        return;

    if (! allFinite (samples, count))
    {
        nonFinite = true;
        return;
    }

    for (int i = 0; i < count && received + i < static_cast<long long> (head.size()); ++i)
        head[static_cast<size_t> (received + i)] = samples[i];

    received += count;

    while (count > 0)
    {
        scanIfFull();
        const int take = std::min (count, static_cast<int> (buffer.size()) - buffered);
        std::copy (samples, samples + take, buffer.begin() + buffered);
        buffered += take;
        samples += take;
        count -= take;
    }
}

void InterSamplePeak::scanIfFull()
{
    // A full buffer is judged only when more comes, so the last samples stay at hand for finish().
    if (buffered < static_cast<int> (buffer.size()))
        return;

    scan (buffer.data() + kReach, kChunk);
    std::copy (buffer.end() - 2 * kReach, buffer.end(), buffer.begin());
    buffered = 2 * kReach;
}

double InterSamplePeak::finish()
{
    if (nonFinite)
        return std::numeric_limits<double>::infinity();

    if (received == 0)
        return 0.0;

    // The last samples come back to judge the file's end as its own mirror.
    const std::vector<float> last (buffer.begin() + buffered - 2 * kReach - 1, buffer.begin() + buffered);

    // Silence after the end until every point that reads a sample has been judged.
    for (int zeros = 2 * kReach; zeros > 0;)
    {
        scanIfFull();
        const int take = std::min (zeros, static_cast<int> (buffer.size()) - buffered);
        std::fill (buffer.begin() + buffered, buffer.begin() + buffered + take, 0.0f);
        buffered += take;
        zeros -= take;
    }

    if (buffered > 2 * kReach)
        scan (buffer.data() + kReach, buffered - 2 * kReach);

    // Each end as its own mirror image: the points whose reach crosses the end.
    std::vector<float> edge (3 * kReach + 1, 0.0f);

    for (int p = 0; p < kReach; ++p)
        edge[static_cast<size_t> (p)] = head[static_cast<size_t> (kReach - p)];
    std::copy (head.begin(), head.end(), edge.begin() + kReach);
    scan (edge.data() + kReach, kReach);

    // last[2·kReach] is the final sample; after it come last[2·kReach − 1], … as in a mirror.
    std::copy (last.begin(), last.end(), edge.begin());
    for (int p = 1; p <= kReach; ++p)
        edge[static_cast<size_t> (2 * kReach + p)] = last[static_cast<size_t> (2 * kReach - p)];
    scan (edge.data() + kReach + 1, kReach);

    return peak;
}

void InterSamplePeak::scan (const float* x, int count)
{
    const float found = path == Path::reference ? scanReference (x, count) : scanFast (x, count, std::max (floor, peak));
    peak = std::max (peak, found);
}

float InterSamplePeak::scanReference (const float* x, int count) const
{
    const auto& f = filters();

    // Every 2× value the points read (m = −8 .. 2·count + 8, at m + 8), then every point.
    std::vector<float> twice (static_cast<size_t> (2 * count + 17));

    for (long m = -8; m <= 2 * count + 8; ++m)
        twice[static_cast<size_t> (m + 8)] = twiceValue (x, m, f);

    float largest = 0.0f;

    for (long n = 0; n < count; ++n)
        for (int j = 0; j < 2 * kFinePhases; ++j)
        {
            const long m = 2 * n + j / kFinePhases;
            largest = std::max (largest, std::fabs (finePoint (twice.data() + m - 7 + 8, j % kFinePhases, f)));
        }

    return largest;
}

float InterSamplePeak::scanFast (const float* x, int count, float floorNow)
{
    const auto& f = filters();

    constexpr int kMaxStretches = (kChunk + kStretch - 1) / kStretch;
    bool needed[kMaxStretches + 1];
    const int numStretches = (count + kStretch - 1) / kStretch;
    needed[numStretches] = false;

    if (estimating)
    {
        // An estimate sums only near the loudest samples: where the stretch's own samples (and
        // the four either side) come within 3 dB of the largest value found. On music the
        // largest value lies there; a trim chosen from it is checked on the written file.
        for (int k = 0; k < numStretches; ++k)
        {
            const int n0 = k * kStretch, points = std::min (kStretch, count - n0);
            float loudest = 0.0f;

            for (int i = n0 - 4; i < n0 + points + 4; ++i)
                loudest = std::max (loudest, std::fabs (x[i]));

            needed[k] = loudest * kEstimateReach > floorNow;
        }
    }
    else if (chunksWithoutBounds > 0)
    {
        // The last bounds ruled little out (noise, or dense music near its largest value yet):
        // summing everything for a while costs less than bounding it. Never changes a result.
        --chunksWithoutBounds;
        std::fill (needed, needed + numStretches, true);
    }
    else
    {
        // Sample ranges in groups of 8, from kReach before the first point to kReach after the last.
        constexpr int kMaxGroups = (kChunk + 2 * kReach + kGroup - 1) / kGroup;
        float lo[kMaxGroups], hi[kMaxGroups];
        const int numGroups = (count + 2 * kReach + kGroup - 1) / kGroup;
        groupRanges (x - kReach, count + 2 * kReach, lo, hi);
        int ruledOut = 0;

        // The points of samples n0 .. n0 + 15 read samples n0 − kReach .. n0 + 15 + kReach:
        // groups n0 / 8 on, in the ranges' numbering.
        for (int k = 0; k < numStretches; ++k)
        {
            const int n0 = k * kStretch, points = std::min (kStretch, count - n0);
            Range reach;

            for (int g = n0 / kGroup; g < std::min (numGroups, (n0 + points + 2 * kReach + kGroup - 1) / kGroup); ++g)
                reach.add ({ lo[g], hi[g] });

            // The 2× values stay within the stage-1 bound; stage 2 adds its sum of |taps| at most.
            needed[k] = reach.bound (f.halfSum, f.halfAbsoluteSum) * f.fineAbsoluteSum > floorNow;
            ruledOut += needed[k] ? 0 : 1;
        }

        if (4 * ruledOut < numStretches && count == kChunk)
            chunksWithoutBounds = kChunksWithoutBounds;
    }

    // Half samples −4 .. +20 around each needed stretch (at index n + 4), in runs of needed
    // stretches so the vector sums keep several in flight.
    float halves[kChunk + 8] {}; // those no stretch needs stay silent, defined for the 2× array

    for (int k = 0; k < numStretches;)
    {
        if (! needed[k])
        {
            ++k;
            continue;
        }

        int end = k;
        while (needed[end])
            ++end;

        const int first = k * kStretch, last = std::min (end * kStretch, count) + 8;
        halfSamples (x + first - 4, last - first, halves + first);
        k = end;
    }

    // Intervals whose points a bound cannot rule out, over the whole chunk: the stage-2 sums
    // then run side by side. An interval's points are at most the two nearest 2× values times
    // their taps, the next two out times theirs, and the other taps times the largest value in
    // reach. Interval m (from 2× value m) reads values m − 7 .. m + 8, from twice[m + 1].
    int candidates[2 * kChunk];
    int numCandidates = 0;

    for (int k = 0; k < numStretches; ++k)
    {
        if (! needed[k])
            continue;

        const int n0 = k * kStretch, points = std::min (kStretch, count - n0);
        const int found = fineCandidates (x + n0, halves + n0 + 4, points, floorNow, candidates + numCandidates);

        for (int i = numCandidates; i < numCandidates + found; ++i)
            candidates[i] += 2 * n0;

        numCandidates += found;
    }

    if (numCandidates == 0)
        return 0.0f;

    // The 2× signal from 8 values before the first sample: twice[i] is 2× value i − 8.
    float twice[2 * (kChunk + 8)];
    interleave (x - 4, halves, count + 8, twice);

    return finePeak (twice, candidates, numCandidates);
}

} // namespace render

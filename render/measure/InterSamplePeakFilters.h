#pragma once

// The two interpolators of render::InterSamplePeak and the sums that use them, shared by its
// paths so that each sum is the same sequence of float operations wherever it runs.

#include "render/measure/InterSamplePeak.h"

#include <cmath>

namespace render::interpolation
{

constexpr int kHalfTaps = InterSamplePeak::kHalfTaps;
constexpr int kFineTaps = InterSamplePeak::kFineTaps;
constexpr int kFinePhases = InterSamplePeak::kFinePhases;

struct Filters
{
    /** Stage 1: half[j − 1] weighs the pair of samples j − ½ either side of the point. */
    float half[kHalfTaps];

    /** Stage 2, tap by tap: fine[i][s] weighs the 2× value i − 7 places from the one before
        point s / 16; phase 0 is that value itself (1 at i = 7, exactly 0 elsewhere). */
    alignas (32) float fine[kFineTaps][kFinePhases];

    /** What bounds use, rounded up: stage 1's |sum of taps| and sum of |taps| (counting the
        samples themselves, which the 2× signal holds too), and stage 2's largest sum of |taps|. */
    double halfSum, halfAbsoluteSum, fineAbsoluteSum;

    /** Stage 2 split, each the largest over the phases, rounded up: |tap| of the 2× values
        either side of the point, of the next two out, and the sum of |taps| of the other twelve. */
    double fineNearSum, fineNextSum, fineFarSum;
};

const Filters& filters();

/** The value halfway between x[0] and x[1]: pairs from the nearest outwards. */
inline float halfSample (const float* x, const Filters& f) noexcept
{
    float sum = 0.0f;

    for (int j = 1; j <= kHalfTaps; ++j)
        sum = std::fma (f.half[j - 1], x[1 - j] + x[j], sum);

    return sum;
}

/** The value s / 16 of the way from z[7] to z[8] of the 2× signal z[0..15]. */
inline float finePoint (const float* z, int s, const Filters& f) noexcept
{
    float sum = 0.0f;

    for (int i = 0; i < kFineTaps; ++i)
        sum = std::fma (f.fine[i][s], z[i], sum);

    return sum;
}

/** Half-sample values for count points: out[i] lies halfway between x[i] and x[i + 1]. */
void halfSamples (const float* x, int count, float* out) noexcept;

/** out[2i] = a[i], out[2i + 1] = b[i], for i in [0, count). */
void interleave (const float* a, const float* b, int count, float* out) noexcept;

/** Whether no value is an infinity or a NaN. */
bool allFinite (const float* x, int count) noexcept;

/** The smallest and largest of each group of 8 values (the last group may be shorter). */
void groupRanges (const float* x, int count, float* lo, float* hi) noexcept;

/** Which intervals of a stretch of `points` samples can hold a point above `above`. x[i] is
    sample i and h[i] the half sample after it (both readable from i = −4 to points + 4). Of
    the 2× signal, interval q runs from value 2·n0 + q to the next and reads 7 before and 8
    after its start; its points are at most |the nearest two| · fineNearSum + |the next two
    out| · fineNextSum + the largest |value| in reach · fineFarSum, widened for rounding.
    Writes q + 1 of each to out (its first value in a 2× array that starts 8 before the
    stretch); returns how many. */
int fineCandidates (const float* x, const float* h, int points, float above, int* out) noexcept;

/** The largest |value| of the 16 points from 2× value z[7 + i] towards the next, for each i
    in at[0 .. count). */
float finePeak (const float* z, const int* at, int count) noexcept;

} // namespace render::interpolation

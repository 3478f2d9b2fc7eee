#pragma once

#include <vector>

namespace render
{

/** The level of what a stream holds near the top of its band, above about 0.4 of the sample
    rate: the largest magnitude of that content's envelope, read by shifting the band down to
    zero ((−1)^n) and keeping it with a 33-tap low-pass at 0.1 of the rate. Meters with short
    interpolation filters read such content differently from the band-limited signal (their
    filters let part of its image through), which this level lets a ceiling allow for. */
class TopBandLevel
{
public:
    TopBandLevel();

    void add (const float* samples, int count);

    /** The largest level of everything added, linear (silence after the end). */
    double finish();

private:
    static constexpr int kHalf = 16;
    static constexpr int kBlock = 512;

    void filterBlock (int count);

    std::vector<float> taps; // kHalf + 1: the centre, then each side's
    std::vector<float> shifted; // (−1)^n · x, kHalf before the block and kHalf after it
    int buffered = 2 * kHalf;
    long long received = 0;
    float peak = 0.0f;
};

} // namespace render

#pragma once

#include <vector>

namespace render
{

/** A second opinion on the true peak: the peak of the band-limited signal the samples describe,
    read on 32 points per sample, as accurate meters converge to it. DORVI's own meter (the
    4× filter of BS.1770-4) reads content near the top of the band low, and other meters
    interpolate differently again; a ceiling held under both readings holds under theirs.

    Two stages define the reading. The value halfway between two samples comes from a
    Kaiser-windowed sinc (β 8) over 64 samples, flat within ±0.0013 dB up to 0.46 of the sample
    rate; then 16 points between consecutive values of that 2× signal come from a 16-tap
    Kaiser-windowed sinc (β 8), within ±0.001 dB. Both are summed in float with fused
    multiply-adds in a fixed order, so every path gives the same bits.

    Error bound, kErrorBoundDb: for content below 0.46 of the sample rate (22 kHz at 48 kHz,
    20.3 kHz at 44.1 kHz) the reading is at most 0.015 dB below the peak of the band-limited
    signal, and at most 0.0025 dB above it.
      - Interpolators: their gains stay within 0.0013 + 0.001 dB of 1 up to 0.46 fs.
      - Grid: what they give is band-limited to 0.54 fs (stage 1's transition band and its
        image; beyond it less than -80 dB). Near its maximum M at t*, such a signal is at least
        M · cos(2π · 0.54 · δ) at t* + δ, and the nearest grid point is at most 1/64 sample
        away: cos(2π · 0.54 / 64) = 0.99860, 0.0122 dB.
      - Arithmetic: the float sums round by less than 2^-24 per term over at most 33 terms of
        a sum of magnitudes below 4 times the largest sample: under 0.0002 dB.
    0.0013 + 0.001 + 0.0122 + 0.0002 = 0.0147 dB, stated as 0.015. Content above 0.46 fs is
    read lower: -0.19 dB at 0.47 fs, -1.4 dB at 0.48 fs.

    The file is taken as silence outside its ends, and again as its own mirror image at each end
    (as resamplers prime their filters): the reading is the larger. An abrupt start reads
    differently under the two, and meters of both kinds are in use.

    The fast path sums the interpolators only where a bound on what they can give exceeds the
    largest value found so far (or the floor): over a stretch whose samples lie between m and M,
    no interpolated value exceeds |M + m| / 2 · D + (M − m) / 2 · G, D the largest |sum of a
    filter's taps| and G the largest sum of |taps|, widened for the rounding. It gives the same
    result as the reference path, which sums every point one by one as defined.
*/
class InterSamplePeak
{
public:
    static constexpr int kHalfTaps = 32; // stage 1: taps either side of a half-sample point
    static constexpr int kFineTaps = 16; // stage 2: taps on the 2× signal
    static constexpr int kFinePhases = 16; // points from one 2× value to the next: 32 a sample
    static constexpr double kErrorBoundDb = 0.015;

    /** Samples either side of a point that its value reads. */
    static constexpr int kReach = kHalfTaps + kFineTaps / 4;

    enum class Path
    {
        reference, // every point, one by one, as defined
        fast // only where a bound can exceed the largest value found
    };

    explicit InterSamplePeak (Path path = Path::fast);

    /** Values at or below this (linear) need not be found: finish() then gives some value not
        above it instead. The largest value above it is always exact. */
    void setFloor (double linear) noexcept { floor = static_cast<float> (linear); }

    /** Reads only near the loudest samples (fast path): an estimate, never above the reading,
        and the same on signals whose peak lies within 3 dB of their samples, as music's does.
        For choosing a trim whose result is then read in full. */
    void setEstimating (bool estimate) noexcept { estimating = estimate; }

    void add (const float* samples, int count);

    /** The peak of everything added, linear; +inf if a sample was not finite. Call once. */
    double finish();

private:
    static constexpr int kChunk = 504; // with the 8 half samples after it, whole vectors of 64
    static constexpr int kChunksWithoutBounds = 8;

    void scanIfFull();
    void scan (const float* x, int count);
    float scanReference (const float* x, int count) const;
    float scanFast (const float* x, int count, float floorNow);
    void evaluateEdges();

    Path path;
    float floor = 0.0f;
    float peak = 0.0f;
    bool nonFinite = false;
    bool estimating = false;
    int chunksWithoutBounds = 0; // the fast path's guess that bounds will not pay
    long long received = 0;
    std::vector<float> buffer; // samples [evaluated − kReach, received)
    int buffered = 0;
    std::vector<float> head; // the first 2·kReach + 1 samples, zeros past the end
};

} // namespace render

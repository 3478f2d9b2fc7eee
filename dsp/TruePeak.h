#pragma once

namespace dorvi
{

/** True peak of one channel: the largest absolute value of the signal oversampled 4× with the
    interpolation filter of ITU-R BS.1770-4, as a linear amplitude (1.0 = 0 dBTP).

    The last 12 inputs are kept twice (at j and j + 12), so the newest twelve always lie
    contiguous, oldest first, from history[writePos]; the filter never wraps around.
    Non-finite inputs count as 1000000.0, and a peak beyond the float range (possible only from
    finite samples near it) is returned as the largest float, so the result is always finite and
    non-negative.

    process() runs the widest vector path this processor has (chosen once per process); every
    path gives the same bits as the reference path, which reads like the definition: each phase
    is summed k = 0..11 in order, and each product of a coefficient (at most 13 significant bits)
    and a float sample is exact in double, so fused multiply-adds round exactly like the plain
    multiply-then-add. Not thread-safe; allocates nothing.
*/
class TruePeak
{
public:
    static constexpr int kTaps = 12;
    static constexpr int kPhases = 4;

    // ITU-R BS.1770-4, Annex 2, Table 1: phase by phase, tap 0 multiplies the newest sample.
    // clang-format off
    static constexpr double kCoeffs[kPhases * kTaps] {
        0.0017089843750,  0.0109863281250, -0.0196533203125,  0.0332031250000,
       -0.0594482421875,  0.1373291015625,  0.9721679687500, -0.1022949218750,
        0.0476074218750, -0.0266113281250,  0.0148925781250, -0.0083007812500,

       -0.0291748046875,  0.0292968750000, -0.0517578125000,  0.0891113281250,
       -0.1665039062500,  0.4650878906250,  0.7797851562500, -0.2003173828125,
        0.1015625000000, -0.0582275390625,  0.0330810546875, -0.0189208984375,

       -0.0189208984375,  0.0330810546875, -0.0582275390625,  0.1015625000000,
       -0.2003173828125,  0.7797851562500,  0.4650878906250, -0.1665039062500,
        0.0891113281250, -0.0517578125000,  0.0292968750000, -0.0291748046875,

       -0.0083007812500,  0.0148925781250, -0.0266113281250,  0.0476074218750,
       -0.1022949218750,  0.9721679687500,  0.1373291015625, -0.0594482421875,
        0.0332031250000, -0.0196533203125,  0.0109863281250,  0.0017089843750,
    };
    // clang-format on

    enum class Path
    {
        reference, // one sample at a time, as defined
        avx2, // 4 doubles per vector, fused multiply-add
        avx512 // 8 doubles per vector
    };

    static bool isAvailable (Path path) noexcept;
    static Path fastestPath() noexcept;

    /** Consumes the block and returns its true peak; 0 for an empty block, which leaves the
        history as it was. */
    float process (const float* samples, int numSamples) noexcept;

    /** The same on a chosen path, which must be available (tests and benchmarks). */
    float processWith (Path path, const float* samples, int numSamples) noexcept;

    /** Consumes the block as process() does, leaving the same history, but only answers whether
        the block's true peak exceeds `floor`: if it does, the result is that peak, the same bits
        as process() gives; if not, some value not above `floor`. Interpolated values are summed
        only where a bound on them can exceed both the floor and the largest value found so far:
        over a stretch of samples between m and M, no phase sum exceeds
        |M + m| / 2 · D + (M − m) / 2 · G (D the largest |sum of a phase's taps|, G the largest
        sum of |taps| of a phase), widened to cover the rounding of the bound and of the sums. */
    float processAbove (const float* samples, int numSamples, float floor) noexcept;
    float processAboveWith (Path path, const float* samples, int numSamples, float floor) noexcept;

    void reset() noexcept;

    /** The state the next block starts from (tests: every path leaves the same). */
    const double* getHistory() const noexcept { return history; }
    int getWritePos() const noexcept { return writePos; }

    /** The path that ran the last non-empty block (tests: process() takes the fastest one). */
    Path lastPath() const noexcept { return ranPath; }

private:
    // Samples widened per kernel call: the window lives on the stack, 2 KiB.
    static constexpr int kChunk = 256;

    float processReference (const float* samples, int numSamples) noexcept;

    using Kernel = double (*) (double* window, const float* samples, int count) noexcept;
    float processVectorised (Kernel kernel, const float* samples, int numSamples) noexcept;

    /** After a block of numSamples whose twelve newest samples lie, oldest first, in newest[]. */
    void keepHistory (const double* newest, int numSamples) noexcept;

    double history[2 * kTaps] {};
    int writePos = 0;
    int wholeChunksAhead = 0; // processAbove's guess that bounds will not pay; never changes a result
    Path ranPath = Path::reference;
};

} // namespace dorvi

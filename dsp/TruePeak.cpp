/*
 * Measures a block's true peak, either one sample at a time or with a vector kernel picked from
 * the processor's features when the library loads. Both paths start from the doubled twelve-sample
 * history and leave it, and writePos, in the same state. The vector path copies the twelve newest
 * samples into a stack window and feeds the block to the kernel in chunks of at most kChunk. After
 * each chunk it slides the last twelve widened samples to the window's front, and it rebuilds the
 * doubled history through keepHistory at the end.
 */
#include "dsp/TruePeak.h"
#include "dsp/TruePeakKernels.h"

#include <algorithm>
#include <cstring>

namespace dorvi
{

namespace
{
    // The AVX-512 path needs only avx512f here, while the AVX2 path also needs fma for its fused
    // multiply-adds.
    TruePeak::Path detectFastestPath() noexcept
    {
#if DORVI_X86_KERNELS
        __builtin_cpu_init();

        if (__builtin_cpu_supports ("avx512f"))
            return TruePeak::Path::avx512;

        if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
            return TruePeak::Path::avx2;
#endif
        return TruePeak::Path::reference;
    }

    // Decided when the library loads, so the audio thread never meets a first-use guard.
    const TruePeak::Path fastestOnThisProcessor = detectFastestPath();
} // namespace

namespace kernels
{
    void widenScalar (double* out, const float* in, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            out[i] = sanitise (in[i]);
    }

    // Output i reads window[12 + i] and the eleven samples before it, so window must hold twelve
    // samples of history ahead of the count new ones; a count of 0 gives 0.
    double truePeakScalar (const double* window, int count) noexcept
    {
        double peak = 0.0;

        for (int i = 0; i < count; ++i)
            peak = std::max (peak, interpolatedPeak (window + TruePeak::kTaps + i));

        return peak;
    }
} // namespace kernels

TruePeak::Path TruePeak::fastestPath() noexcept { return fastestOnThisProcessor; }

bool TruePeak::isAvailable (Path path) noexcept
{
    switch (path)
    {
        case Path::reference: return true;
        case Path::avx2: return fastestPath() != Path::reference;
        case Path::avx512: return fastestPath() == Path::avx512;
    }

    return false;
}

float TruePeak::process (const float* samples, int numSamples) noexcept
{
    return processWith (fastestPath(), samples, numSamples);
}

float TruePeak::processWith (Path path, const float* samples, int numSamples) noexcept
{
    // An empty block returns before ranPath or the history changes.
    if (numSamples <= 0)
        return 0.0f;

#if DORVI_X86_KERNELS
    if (path == Path::avx512)
    {
        ranPath = Path::avx512;
        return processVectorised (kernels::truePeakAvx512, samples, numSamples);
    }

    if (path == Path::avx2)
    {
        ranPath = Path::avx2;
        return processVectorised (kernels::truePeakAvx2, samples, numSamples);
    }
#else
    (void) path;
#endif

    ranPath = Path::reference;
    return processReference (samples, numSamples);
}

float TruePeak::processReference (const float* samples, int numSamples) noexcept
{
    double peak = 0.0;

    for (int n = 0; n < numSamples; ++n)
    {
        const double v = kernels::sanitise (samples[n]);
        history[writePos] = v;
        history[writePos + kTaps] = v;
        // Writing each sample at both j and j + 12 keeps the twelve newest contiguous from the
        // advanced writePos: at writePos 11 the sample lands in 11 and 23, writePos wraps to 0,
        // and history[0..11] ends with it.
        writePos = writePos + 1 == kTaps ? 0 : writePos + 1;

        // history[newest - k] is x[n - k].
        peak = std::max (peak, kernels::interpolatedPeak (history + writePos + kTaps - 1));
    }

    return kernels::toFinitePeak (peak);
}

float TruePeak::processVectorised (Kernel kernel, const float* samples, int numSamples) noexcept
{
    // window[0..11] holds the twelve newest samples before the chunk, oldest first; the kernel
    // widens the chunk behind them.
    alignas (64) double window[kTaps + kChunk];
    std::memcpy (window, history + writePos, kTaps * sizeof (double));

    double peak = 0.0;

    for (int done = 0; done < numSamples;)
    {
        const int count = std::min (kChunk, numSamples - done);
        peak = std::max (peak, kernel (window, samples + done, count));
        // The kernel widened the chunk into window[12..], so window[count..count + 11] are the
        // twelve newest; this holds even for a chunk shorter than twelve, where some of them are
        // older samples.
        std::memmove (window, window + count, kTaps * sizeof (double));
        done += count;
    }

    keepHistory (window, numSamples);
    return kernels::toFinitePeak (peak);
}

void TruePeak::keepHistory (const double* newest, int numSamples) noexcept
{
    // Advancing by numSamples mod 12 puts writePos where the reference loop would: from 5 with 30
    // samples, (5 + 6) % 12 = 11.
    writePos = (writePos + numSamples % kTaps) % kTaps;

    // The twelve newest lie contiguous from history[writePos]; the rest of the doubled array
    // repeats them, the part past 12 in front and the part before 12 behind.
    std::memcpy (history + writePos, newest, kTaps * sizeof (double));
    std::memcpy (history + writePos + kTaps, newest, static_cast<size_t> (kTaps - writePos) * sizeof (double));
    // At writePos 11, history[11..22] takes newest[0..11], history[23] takes newest[0] and
    // history[0..10] takes newest[1..11].
    std::memcpy (history, newest + (kTaps - writePos), static_cast<size_t> (writePos) * sizeof (double));
}

void TruePeak::reset() noexcept
{
    for (auto& h : history)
        h = 0.0;

    writePos = 0;
    // ranPath keeps its value.
    wholeChunksAhead = 0;
}

} // namespace dorvi

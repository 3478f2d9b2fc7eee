#pragma once

#include <cstdint>

namespace render
{

/** Samples as audio files hold them (left-justified 32-bit integers, or float bits) to the
    plug-in's floats and back, and the sample peak of a block. Scaling by powers of two keeps
    every integer of up to 24 bits exact, so neutral settings give back the same integers. */
struct SampleConversion
{
    bool floatingPoint = false;
    int bits = 24;

    void toFloat (const int* in, float* out, int n) const noexcept;

    /** Rounds to the file's bit depth (no dither) and clips; returns how many samples were
        beyond full scale or not finite (written as 0). peak is the block's samplePeak. */
    std::int64_t fromFloat (const float* in, int* out, int n, double peak) const noexcept;
};

/** Largest |x| of a block, or +inf if a sample is not finite. */
double samplePeak (const float* x, int n) noexcept;

} // namespace render

#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

namespace render
{

/** A linear level in dB; none for silence (0 or less) or a level that is not finite. */
inline std::optional<double> levelDb (double linear)
{
    if (! (linear > 0.0) || ! std::isfinite (linear))
        return std::nullopt;

    return 20.0 * std::log10 (linear);
}

/** The four readings of a signal's peak, linear. */
struct Peaks
{
    double samplePeak = 0.0; // largest |sample| of the output, linear; +inf if a sample was not finite
    double truePeak = 0.0; // the plug-in's true-peak reading, linear
    double referencePeak = 0.0; // the peak of the band-limited signal (InterSamplePeak), linear
    double topBand = 0.0; // the level of the content above about 0.4 of the rate (TopBandLevel), linear
};

/** Each reading the higher of the two: the peaks of two channels, or of several files. */
inline Peaks highest (Peaks a, const Peaks& b)
{
    a.samplePeak = std::max (a.samplePeak, b.samplePeak);
    a.truePeak = std::max (a.truePeak, b.truePeak);
    a.referencePeak = std::max (a.referencePeak, b.referencePeak);
    a.topBand = std::max (a.topBand, b.topBand);
    return a;
}

} // namespace render

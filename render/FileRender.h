#pragma once

#include "render/AudioFile.h"
#include "render/Failure.h"
#include "render/LoudnessMeter.h"
#include "render/RenderOptions.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace render
{

/** A linear level in dB; none for silence (0 or less) or a level that is not finite. */
inline std::optional<double> levelDb (double linear)
{
    if (! (linear > 0.0) || ! std::isfinite (linear))
        return std::nullopt;

    return 20.0 * std::log10 (linear);
}

struct Peaks
{
    double samplePeak = 0.0; // largest |sample| of the output, linear; +inf if a sample was not finite
    double truePeak = 0.0; // the plug-in's true-peak reading, linear
    double referencePeak = 0.0; // the peak of the band-limited signal (InterSamplePeak), linear
    double topBand = 0.0; // the level of the content above about 0.4 of the rate (TopBandLevel), linear
};

/** The settings the plug-in ran with, as its parameters hold them. */
struct Settings
{
    float trimDb = 0.0f;
    bool invertLeft = false, invertRight = false, mono = false;
    float balance = 0.0f;
};

/** What --target-lufs chose and why. */
struct Normalisation
{
    enum class Limit
    {
        loudness, // the trim brings the output to the target
        ceiling, // the true-peak ceiling holds the trim below that
        range, // the target lies beyond the trim's ±24 dB
        noLoudness // the input has no integrated loudness (silence, or under 400 ms)
    };

    /** The readings the ceiling holds under. */
    enum class Meter
    {
        bs1770, // DORVI's BS.1770-4 meter alone
        both // that and the reference peak plus its error bound
    };

    double targetLufs = 0.0;
    double ceilingDbtp = 0.0;
    Meter heldUnder = Meter::both;
    Limit decidedBy = Limit::loudness;

    /** With decidedBy ceiling: the reading that came closer to it, bs1770 or the reference (both). */
    Meter ceilingReading = Meter::bs1770;
    bool reached = false;

    /** The trim the target asks for, before the ceiling or the range limit it. */
    std::optional<double> wantedTrimDb;
};

/** The output over time, one point per 100 ms: the short-term loudness (none for the first
    3 s or for silence) and the largest true peak of the step, linear. */
struct Curves
{
    std::vector<std::optional<float>> shortTermLufs;
    std::vector<float> truePeak;
};

/** The input as read (its format and length, and its notes with the render's own), then what the
    render did and measured. */
struct RenderResult : AudioFileInfo
{
    Settings settings;
    Peaks channels[2];
    Peaks overall;
    Loudness loudness;
    std::optional<Normalisation> normalisation;
    Curves curves; // kept only when a picture is asked for
    juce::int64 clippedSamples = 0; // integer output only: beyond full scale, or not finite
};

/** Runs IN through a DorviAudioProcessor in host-sized blocks, measures the output, and writes
    OUT, the state file and the picture when asked; nothing appears under a final name unless
    all went well. Streams: memory does not grow with the file's length (except the picture's
    ten points a second). progress, if given, hears how far the render is on files longer than
    a few seconds. Any thread may run it, several at once. */
Expected<RenderResult> renderFile (const RenderOptions& options, const std::function<void (double fractionDone)>& progress);

} // namespace render

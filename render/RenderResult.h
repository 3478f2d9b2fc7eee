#pragma once

#include "render/files/AudioFile.h"
#include "render/measure/Level.h"
#include "render/measure/LoudnessMeter.h"

#include <optional>
#include <vector>

namespace render
{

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

} // namespace render

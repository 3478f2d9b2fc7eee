#pragma once

#include "render/RenderResult.h"

#include <optional>

namespace render
{

/** The trim --target-lufs settles on, from one measurement of the file at trim 0. Trims move in
    the parameter's own 0.01 dB steps: to the nearest step for loudness, down to the step below
    for the ceiling, so the true peak never ends above it. */
struct TrimChoice
{
    Normalisation normalisation; // what is expected, before the output is measured
    double trimDb = 0.0;
    std::optional<double> inputLufs;
    double inputTruePeak = 0.0; // linear: the reading the ceiling holds under (see heldPeak)

    /** Why there is no input loudness, when there is none: the reason names the one that applies. */
    bool inputSilent = false; // every sample 0
    bool inputShort = false; // under 0.4 s, one gating block (set by the caller, who knows the length)

    /** Whether the chosen trim holds the ceiling. The ceiling is a promise: best effort may miss
        the target, never this. */
    bool holdsCeiling = true;
};

/** Meters with short interpolation filters let part of the image of content near the top of
    the band through, and can read it above the band-limited signal: ffmpeg's ebur128 filter and
    libebur128's true-peak mode by up to 0.052 of the level of that content, on bursts of
    20 to 23 kHz at 48 kHz, cut in and out, of 8 to 48 samples. The allowance is twice that. */
constexpr double kTopBandAllowance = 0.1;

struct Ceiling
{
    double dbtp = -1.0;
    Normalisation::Meter heldUnder = Normalisation::Meter::both;
};

/** The reading a ceiling holds, linear: DORVI's BS.1770-4 true peak, and with Meter::both the
    larger of it and the reference peak raised by its error bound, so that no meter that reads
    the band-limited signal more closely finds more, plus an allowance of kTopBandAllowance
    times the level of the content near the top of the band (Peaks::topBand), which meters with
    short filters read above the band-limited signal. */
double heldPeak (Normalisation::Meter heldUnder, const Peaks& peaks);

/** Which reading heldPeak takes: Meter::both when the reference peak is the larger. */
Normalisation::Meter decidingReading (Normalisation::Meter heldUnder, const Peaks& peaks);

TrimChoice chooseTrim (double targetLufs, Ceiling ceiling, std::optional<double> inputLufs, const Peaks& input);

/** A better trim after measuring the output made with currentTrimDb, or none if it already meets
    the target (within 0.02 LU) and the ceiling, or cannot get closer. */
std::optional<double> correctTrim (const TrimChoice&, double currentTrimDb, std::optional<double> outputLufs,
                                   const Peaks& output);

/** The outcome as the measured output shows it. Reached: within 0.05 LU of the target and the
    held peak at or below the ceiling. */
Normalisation finalNormalisation (const TrimChoice&, std::optional<double> outputLufs, const Peaks& output);

/** Whether a true peak (linear) is at or below the ceiling. */
bool withinCeiling (double ceilingDbtp, double truePeak);

/** Whether a normalisation may be delivered, before rendering (outputTruePeak none: as the
    choice predicts) or after (the written output's true peak, linear): a failure (exit 1) when
    the ceiling is not held, whatever best effort says, or when the target is missed without
    best effort. */
Outcome refusal (const juce::File& input, const TrimChoice&, const Normalisation& outcome, std::optional<Peaks> output,
                 bool bestEffort);

/** "BS.1770-4" or "reference". */
const char* readingName (Normalisation::Meter reading);

/** "loudness", "ceiling", "range" or "silence" (no integrated loudness). */
const char* limitName (Normalisation::Limit limit);

} // namespace render

#pragma once

#include "render/FileRender.h"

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
    double inputTruePeak = 0.0; // linear

    /** Whether the chosen trim holds the ceiling. The ceiling is a promise: best effort may miss
        the target, never this. */
    bool holdsCeiling = true;
};

TrimChoice chooseTrim (double targetLufs, double ceilingDbtp, std::optional<double> inputLufs, double inputTruePeak);

/** A better trim after measuring the output made with currentTrimDb, or none if it already meets
    the target (within 0.02 LU) and the ceiling, or cannot get closer. */
std::optional<double> correctTrim (const TrimChoice&, double currentTrimDb, std::optional<double> outputLufs,
                                   double outputTruePeak);

/** The outcome as the measured output shows it. Reached: within 0.05 LU of the target and the
    true peak at or below the ceiling. */
Normalisation finalNormalisation (const TrimChoice&, std::optional<double> outputLufs, double outputTruePeak);

/** Whether a true peak (linear) is at or below the ceiling. */
bool withinCeiling (double ceilingDbtp, double truePeak);

/** Whether a normalisation may be delivered, before rendering (outputTruePeak none: as the
    choice predicts) or after (the written output's true peak, linear): a failure (exit 1) when
    the ceiling is not held, whatever best effort says, or when the target is missed without
    best effort. */
Outcome refusal (const juce::File& input, const TrimChoice&, const Normalisation& outcome, std::optional<double> outputTruePeak,
                 bool bestEffort);

/** "loudness", "ceiling", "range" or "silence" (no integrated loudness). */
const char* limitName (Normalisation::Limit limit);

} // namespace render

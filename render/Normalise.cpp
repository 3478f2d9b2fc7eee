/*
 * Settles the trim for normalising to a loudness target under a true-peak ceiling, and judges the
 * result. chooseTrim predicts a trim from the input measured at trim 0, and correctTrim refines it
 * once the output made with that trim is measured. finalNormalisation then records what the output
 * shows, and refusal turns the prediction or the measurement into a failure message or none.
 * heldPeak supplies the linear peak every ceiling test uses. Every trim these functions produce is
 * a multiple of 0.01 dB within ±kTrimLimitDb, except the unclamped minus infinity that
 * trimAllowedByCeiling gives for a peak that is not finite.
 */
#include "render/Normalise.h"

#include "processor/TrimRange.h"
#include "render/measure/InterSamplePeak.h"

#include <cmath>
#include <limits>

namespace render
{

namespace
{
    // Trim resolution, the loudness tolerance for "reached", and the error above which the
    // output's loudness is corrected.
    constexpr double kStepDb = 0.01;
    constexpr double kReachedLu = 0.05;
    constexpr double kCorrectAboveLu = 0.02;

    // Rounds to the nearest 0.01 dB step: 3.456 becomes 345.6 steps, rounded to 346, which is
    // 3.46.
    double nearestStep (double db) { return std::round (db / kStepDb) * kStepDb; }

    // The small allowance keeps a headroom that is a whole number of steps from losing one to
    // the rounding of the division.
    double stepBelow (double db) { return std::floor (db / kStepDb + 1.0e-9) * kStepDb; }

    /** The largest trim that keeps a true peak measured at trimDb under the ceiling. */
    double trimAllowedByCeiling (double ceilingDbtp, double trimDb, double truePeak)
    {
        // No trim holds a sample that is not finite.
        if (! std::isfinite (truePeak))
            return -std::numeric_limits<double>::infinity();

        // A peak of zero puts no bound on the trim, so the full limit is allowed.
        if (truePeak <= 0.0)
            return kTrimLimitDb;

        // The headroom is the ceiling minus the peak in dB, added to the trim the peak was
        // measured at. Measured at 0 with a peak of −3.2 dBTP and a ceiling of −1, the allowance
        // is 2.2 dB. levelDb has a value here because the peak is finite and positive.
        return stepBelow (trimDb + ceilingDbtp - *levelDb (truePeak));
    }

    juce::String lufsText (double v) { return juce::String::formatted ("%.1f LUFS", v); }
    juce::String dbText (double v) { return juce::String::formatted ("%+.2f dB", v); }
} // namespace

double heldPeak (Normalisation::Meter heldUnder, const Peaks& peaks)
{
    // Under bs1770 the true peak stands alone, with no error bound and no top-band allowance.
    if (heldUnder == Normalisation::Meter::bs1770)
        return peaks.truePeak;

    // The error bound is converted from dB to a linear factor once, on first use.
    static const double raised = std::pow (10.0, InterSamplePeak::kErrorBoundDb / 20.0);
    return std::max (peaks.truePeak, peaks.referencePeak * raised + kTopBandAllowance * peaks.topBand);
}

Normalisation::Meter decidingReading (Normalisation::Meter heldUnder, const Peaks& peaks)
{
    // Under both, the result is both only when the raised reference reading exceeds the true peak;
    // otherwise the true peak decides.
    return heldUnder == Normalisation::Meter::both && heldPeak (heldUnder, peaks) > peaks.truePeak ? Normalisation::Meter::both
                                                                                                   : Normalisation::Meter::bs1770;
}

TrimChoice chooseTrim (double targetLufs, Ceiling ceiling, std::optional<double> inputLufs, const Peaks& input)
{
    TrimChoice c;
    auto& n = c.normalisation;
    n.targetLufs = targetLufs;
    n.ceilingDbtp = ceiling.dbtp;
    n.heldUnder = ceiling.heldUnder;
    n.ceilingReading = decidingReading (ceiling.heldUnder, input);
    c.inputLufs = inputLufs;
    // Silent when the sample peak is not above zero, which includes a value that is not a number.
    c.inputSilent = ! (input.samplePeak > 0.0);
    c.inputTruePeak = heldPeak (ceiling.heldUnder, input);
    const double ceilingDbtp = ceiling.dbtp, inputTruePeak = c.inputTruePeak;

    if (! inputLufs)
    {
        // With no loudness the trim stays 0 and no wanted trim is recorded.
        n.decidedBy = Normalisation::Limit::noLoudness;
        return c;
    }

    // With a target of −14 and an input of −20.3, the wanted trim is 6.3. A held peak of −4 dBTP
    // under a −1 ceiling allows only 3.00, so the trim becomes 3.00 and the ceiling decides.
    n.wantedTrimDb = targetLufs - *inputLufs;
    double trim = nearestStep (*n.wantedTrimDb);
    n.decidedBy = Normalisation::Limit::loudness;

    if (const double allowed = trimAllowedByCeiling (ceilingDbtp, 0.0, inputTruePeak); trim > allowed)
    {
        trim = allowed;
        n.decidedBy = Normalisation::Limit::ceiling;
    }

    if (trim > kTrimLimitDb || trim < -kTrimLimitDb)
    {
        // Below −24 dB only a ceiling can ask for: it stays the reason, and it is not held.
        if (n.decidedBy == Normalisation::Limit::loudness || trim > kTrimLimitDb)
            n.decidedBy = Normalisation::Limit::range;

        // This clamp can raise a ceiling-decided trim above what the ceiling allows; holdsCeiling
        // catches that case.
        trim = juce::jlimit (-static_cast<double> (kTrimLimitDb), static_cast<double> (kTrimLimitDb), trim);
    }

    c.trimDb = trim;
    // False only when even −24 dB exceeds the allowance, or the allowance is minus infinity.
    c.holdsCeiling = trim <= trimAllowedByCeiling (ceilingDbtp, 0.0, inputTruePeak);
    // A loudness-decided trim rounds to within 0.005 LU of the target, so here it misses only
    // through range or ceiling.
    n.reached = std::abs (*inputLufs + trim - targetLufs) <= kReachedLu && c.holdsCeiling;
    return c;
}

std::optional<double> correctTrim (const TrimChoice& c, double currentTrimDb, std::optional<double> outputLufs,
                                   const Peaks& output)
{
    if (! outputLufs)
        return std::nullopt;

    // The output was measured at currentTrimDb, so its allowance is computed relative to that
    // trim.
    const double outputTruePeak = heldPeak (c.normalisation.heldUnder, output);

    const double allowed = trimAllowedByCeiling (c.normalisation.ceilingDbtp, currentTrimDb, outputTruePeak);
    double trim = currentTrimDb;

    // Only a trim that loudness decided chases the target. For example, at 3.00 with an output of
    // −14.07 against −14, the 0.07 LU error is above 0.02, so the trim becomes 3.07.
    if (c.normalisation.decidedBy == Normalisation::Limit::loudness
        && std::abs (*outputLufs - c.normalisation.targetLufs) > kCorrectAboveLu)
        trim = nearestStep (currentTrimDb + c.normalisation.targetLufs - *outputLufs);

    // The ceiling overrides the target. A ceiling- or range-decided trim can only move down here,
    // to what the measured peak allows.
    trim = std::min (trim, allowed);
    trim = juce::jlimit (-static_cast<double> (kTrimLimitDb), static_cast<double> (kTrimLimitDb), trim);

    // A change under half a step rounds to the same parameter value, so there is nothing to redo.
    if (std::abs (trim - currentTrimDb) < kStepDb / 2)
        return std::nullopt;

    return trim;
}

bool withinCeiling (double ceilingDbtp, double truePeak)
{
    // A peak that is not finite always fails, and a zero peak always passes.
    return std::isfinite (truePeak) && (truePeak <= 0.0 || *levelDb (truePeak) <= ceilingDbtp);
}

Normalisation finalNormalisation (const TrimChoice& c, std::optional<double> outputLufs, const Peaks& output)
{
    auto n = c.normalisation;
    // Judged on the output alone: its loudness within 0.05 LU, and its held peak under the
    // ceiling.
    n.reached = outputLufs && std::abs (*outputLufs - n.targetLufs) <= kReachedLu
                && withinCeiling (n.ceilingDbtp, heldPeak (n.heldUnder, output));

    // The output decides which reading stands closer to the ceiling, as it decides the rest.
    n.ceilingReading = decidingReading (n.heldUnder, output);
    return n;
}

namespace
{
    juce::String explainCeilingOutOfReach (const TrimChoice& c)
    {
        const auto ceiling = juce::String::formatted ("%.1f dBTP", c.normalisation.ceilingDbtp);

        if (! std::isfinite (c.inputTruePeak))
            return "the input holds samples that are not finite: no trim holds the true-peak ceiling of " + ceiling;

        // The peak at −24 dB is the input's held peak in dB minus 24, named by the reading that
        // decides it.
        return "even at a trim of -24 dB the true peak would be "
               + juce::String::formatted ("%.2f dBTP", *levelDb (c.inputTruePeak) - kTrimLimitDb) + " ("
               + readingName (c.normalisation.ceilingReading) + "), above the ceiling of " + ceiling;
    }

    juce::String explainUnreached (const TrimChoice& c)
    {
        const auto& n = c.normalisation;
        const auto target = lufsText (n.targetLufs);

        switch (n.decidedBy)
        {
            case Normalisation::Limit::noLoudness:
                // The reasons are checked in order: silence first, then shortness, and the
                // absolute gate otherwise.
                return juce::String ("no integrated loudness (")
                       + (c.inputSilent  ? "the input is digital silence"
                          : c.inputShort ? "the input is shorter than 0.4 s"
                                         : "every 400 ms of the input is below the -70 LUFS absolute gate")
                       + "), so no trim reaches " + target;

            case Normalisation::Limit::range:
                return "reaching " + target + " needs a trim of " + dbText (n.wantedTrimDb.value_or (0.0))
                       + ", beyond the trim's " + juce::String::fromUTF8 ("\xc2\xb1") + "24 dB";

            case Normalisation::Limit::ceiling:
                // A ceiling that no trim within range can hold gets its own explanation.
                if (! c.holdsCeiling)
                    return explainCeilingOutOfReach (c);

                // The loudness reachable is the input's loudness plus the chosen trim.
                return "the true-peak ceiling of " + juce::String::formatted ("%.1f dBTP", n.ceilingDbtp) + " allows at most "
                       + lufsText (c.inputLufs.value_or (0.0) + c.trimDb) + " (trim " + dbText (c.trimDb) + "), short of "
                       + target;

            case Normalisation::Limit::loudness: break;
        }

        // Reached by a loudness-decided miss, which only the output's measurement can show.
        return "the output does not come within 0.05 LU of " + target;
    }
} // namespace

Outcome refusal (const juce::File& input, const TrimChoice& c, const Normalisation& outcome, std::optional<Peaks> output,
                 bool bestEffort)
{
    const auto ceiling = juce::String::formatted ("%.1f dBTP", c.normalisation.ceilingDbtp);

    // Before rendering, only a predicted ceiling failure is refused here; the target check below
    // still applies.
    if (! output && ! c.holdsCeiling)
        return fileFailure (quoted (input) + ": " + explainCeilingOutOfReach (c));

    const auto outputTruePeak = output ? std::optional<double> (heldPeak (c.normalisation.heldUnder, *output)) : std::nullopt;

    // After rendering, the measured peak is checked first, so a ceiling breach fails even with
    // best effort.
    if (outputTruePeak && ! withinCeiling (c.normalisation.ceilingDbtp, *outputTruePeak))
        return fileFailure (quoted (input) + ": the output's true peak of "
                            + (std::isfinite (*outputTruePeak)
                                   ? juce::String::formatted ("%.2f dBTP", *levelDb (*outputTruePeak)) + " ("
                                         + readingName (decidingReading (c.normalisation.heldUnder, *output)) + ")"
                                   : juce::String ("a sample that is not finite"))
                            + " is above the ceiling of " + ceiling);

    // A missed target fails only without best effort.
    if (! outcome.reached && ! bestEffort)
        return fileFailure (quoted (input) + ": " + explainUnreached (c) + "; add --best-effort to render it anyway");

    return std::nullopt;
}

const char* readingName (Normalisation::Meter reading)
{
    // Every reading other than bs1770, Meter::both included, is named "reference".
    return reading == Normalisation::Meter::bs1770 ? "BS.1770-4" : "reference";
}

const char* limitName (Normalisation::Limit limit)
{
    switch (limit)
    {
        case Normalisation::Limit::loudness: return "loudness";
        case Normalisation::Limit::ceiling: return "ceiling";
        case Normalisation::Limit::range: return "range";
        case Normalisation::Limit::noLoudness: return "silence";
    }

    return "";
}

} // namespace render

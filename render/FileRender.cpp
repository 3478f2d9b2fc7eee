#include "render/FileRender.h"

#include "dsp/ExactlyEqual.h"
#include "processor/PluginProcessor.h"
#include "render/LoudnessPlot.h"
#include "render/Normalise.h"
#include "render/RenderInput.h"
#include "render/RenderPass.h"
#include "render/files/AudioFile.h"
#include "render/files/TemporaryOutputFile.h"
#include "render/measure/ReferencePeaks.h"

#include <cmath>
#include <sys/stat.h>

namespace render
{

namespace
{
    // A normalised render is measured again and corrected at most this many times.
    constexpr int kMaxCorrections = 3;

    using Progress = std::function<void (double)>;

    bool sameFile (const juce::File& a, const juce::File& b)
    {
        struct stat sa
        {
        }, sb {};

        if (::stat (a.getFullPathName().toRawUTF8(), &sa) != 0 || ::stat (b.getFullPathName().toRawUTF8(), &sb) != 0)
            return false;

        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }

    Outcome checkWritable (const juce::File& file, const juce::File& input, bool force, const char* what)
    {
        if (sameFile (file, input))
            return usageFailure (juce::String (what) + " " + quoted (file) + " is the input file; choose another name");

        if (file.isDirectory())
            return usageFailure (juce::String (what) + " " + quoted (file) + " is a folder");

        if (file.exists() && ! force)
            return usageFailure (quoted (file) + " exists; add --force to replace it");

        return std::nullopt;
    }

    /** The names a file of each format may take. */
    juce::StringArray extensionsOf (const juce::String& formatName)
    {
        if (formatName == "WAV")
            return { ".wav", ".bwf" };
        if (formatName == "AIFF")
            return { ".aiff", ".aif", ".aifc" };
        return { ".flac" };
    }

    /** OUT: writable, and named like a file of the input's format. */
    Outcome checkAudioOutput (const RenderOptions& options, const RenderResult& result)
    {
        if (auto failure = checkWritable (*options.output, options.input, options.force, "OUT"))
            return failure;

        const auto extensions = extensionsOf (result.formatName);

        if (! extensions.contains (options.output->getFileExtension(), true))
            return usageFailure ("OUT must be named like a " + result.formatName + " file (" + extensions.joinIntoString (", ")
                                 + "), as IN is one");

        return std::nullopt;
    }

    /** The state file and the picture: writable, and neither OUT nor each other. */
    Outcome checkSideFiles (const RenderOptions& options)
    {
        const std::pair<const std::optional<juce::File>*, const char*> others[] { { &options.stateOut, "--save-state file" },
                                                                                  { &options.plot, "--plot picture" } };

        for (const auto& [file, what] : others)
        {
            if (! file->has_value())
                continue;

            if (auto failure = checkWritable (**file, options.input, options.force, what))
                return failure;

            if (options.output && (*file)->getFullPathName() == options.output->getFullPathName())
                return usageFailure (juce::String (what) + " and OUT name the same file");
        }

        if (options.stateOut && options.plot && options.stateOut->getFullPathName() == options.plot->getFullPathName())
            return usageFailure ("--save-state and --plot name the same file");

        return std::nullopt;
    }

    Outcome checkOutputs (const RenderOptions& options, const RenderResult& result)
    {
        if (options.output)
            if (auto failure = checkAudioOutput (options, result))
                return failure;

        return checkSideFiles (options);
    }
} // namespace

Outcome checkOutputNames (const RenderOptions& options)
{
    if (options.output)
        if (auto failure = checkWritable (*options.output, options.input, options.force, "OUT"))
            return failure;

    return checkSideFiles (options);
}

namespace
{

    /** What the render did, for the history a Broadcast Wave file keeps. */
    juce::String historyText (const Settings& s)
    {
        return "DORVI " JucePlugin_VersionString " dorvi-render: trim "
               + juce::String::formatted ("%+.2f", static_cast<double> (s.trimDb)) + " dB, polarity "
               + (s.invertLeft ? "inverted" : "normal") + "/" + (s.invertRight ? "inverted" : "normal") + ", balance "
               + juce::String::formatted ("%+.0f", static_cast<double> (s.balance)) + ", mono " + (s.mono ? "on" : "off");
    }

    Expected<Output> openWriter (const juce::File& destination, const Input& in, const Settings& settings)
    {
        auto temporary = TemporaryOutputFile::create (destination);

        if (auto* failure = std::get_if<Failure> (&temporary))
            return *failure;

        Output out { std::move (std::get<0> (temporary)), nullptr };
        auto sink = in.source->createSink (out.file->getTemporaryFile(), historyText (settings));

        if (auto* failure = std::get_if<Failure> (&sink))
            return out.file->named (*failure);

        out.sink = std::move (std::get<std::unique_ptr<AudioSink>> (sink));
        return out;
    }

    /** Completes the file, syncs it and reads back what landed on disk: a short write, a full
        disk or a failed header update shows here, before the file takes its name. */
    Outcome finishOutput (Output& out, const RenderResult& result)
    {
        // The file records one true peak: the highest reading the report gives, so that it is
        // never below the file's own sample peak (a 4x reading can be).
        const auto& peaks = result.overall;
        double highest = 0.0;
        for (const auto reading : { peaks.truePeak, peaks.samplePeak, peaks.referencePeak })
            if (std::isfinite (reading))
                highest = std::max (highest, reading);

        OutputFigures figures { result.loudness.integratedLufs, result.loudness.rangeLu, result.loudness.maxMomentaryLufs,
                                result.loudness.maxShortTermLufs, levelDb (highest) };

        if (auto failure = out.sink->finish (figures))
            return failure;

        return out.sink->verify();
    }

    Expected<std::unique_ptr<TemporaryOutputFile>> writeStateFile (const juce::File& file, const juce::MemoryBlock& chunk)
    {
        auto temporary = TemporaryOutputFile::create (file);

        if (auto* failure = std::get_if<Failure> (&temporary))
            return *failure;

        if (auto failure = std::get<0> (temporary)->writeVerified (chunk))
            return std::get<0> (temporary)->named (*failure);

        return std::move (std::get<0> (temporary));
    }

    /** One pass's share of the whole render's progress. */
    Progress share (const Progress& progress, double from, double to)
    {
        if (! progress)
            return {};

        return [progress, from, to] (double done) { progress (from + (to - from) * done); };
    }

    /** The trim --target-lufs asks for, from the file measured as it comes (trim 0, every other
        setting in place); the processor is left at that trim. */
    Expected<TrimChoice> chooseNormalisingTrim (DorviAudioProcessor& processor, const Input& in, const RenderOptions& options,
                                                const RenderResult& result, const Progress& progress)
    {
        setParameter (*processor.trimParam, 0.0f);
        const Ceiling ceiling { options.ceilingDbtp,
                                options.bs1770Ceiling ? Normalisation::Meter::bs1770 : Normalisation::Meter::both };
        std::optional<TrimChoice> choice;

        // The first measurement estimates the reference peak (the written file is read in full
        // and decides); a refusal resting on that estimate is measured again, so that the
        // figures it gives are exact.
        for (const auto use : { ReferencePeaks::Use::chooseTrim, ReferencePeaks::Use::holdCeiling })
        {
            auto first = runBlocks (processor, in, nullptr, result, LoudnessMeter::Figures::integratedOnly, use, progress);

            if (auto* failure = std::get_if<Failure> (&first))
                return *failure;

            const auto& measured = std::get<Measurement> (first);
            choice = chooseTrim (*options.targetLufs, ceiling, measured.loudness.integratedLufs, measured.overall);
            choice->inputShort = static_cast<double> (result.frames) < 0.4 * result.sampleRate;
            auto failure = refusal (options.input, *choice, choice->normalisation, std::nullopt, options.bestEffort);

            if (failure
                && (use == ReferencePeaks::Use::holdCeiling
                    || choice->normalisation.ceilingReading != Normalisation::Meter::both))
                return *failure;

            if (! failure)
                break;
        }

        setParameter (*processor.trimParam, static_cast<float> (choice->trimDb));
        return *choice;
    }

    /** The render that counts: written to OUT when asked, and with a normalisation measured again
        and corrected until the written output meets what was chosen. */
    Expected<Measurement> renderOutput (DorviAudioProcessor& processor, const Input& in, Output& output,
                                        const RenderOptions& options, const RenderResult& result,
                                        const std::optional<TrimChoice>& choice, const Progress& progress)
    {
        const auto figures = options.plot ? LoudnessMeter::Figures::allWithCurve : LoudnessMeter::Figures::all;

        for (int attempt = 0;; ++attempt)
        {
            if (options.output)
            {
                auto writer = openWriter (*options.output, in, settingsOf (processor));

                if (auto* failure = std::get_if<Failure> (&writer))
                    return *failure;

                output = std::move (std::get<Output> (writer));
            }

            const auto use = choice || options.holdsSetCeiling ? ReferencePeaks::Use::holdCeiling : ReferencePeaks::Use::measure;
            auto pass = runBlocks (processor, in, options.output ? &output : nullptr, result, figures, use, progress);

            if (auto* failure = std::get_if<Failure> (&pass))
                return output.file ? output.file->named (*failure) : *failure;

            auto& measured = std::get<Measurement> (pass);

            if (! choice || attempt == kMaxCorrections)
                return std::move (measured);

            // Gating can move the integrated loudness by more than the trim did, and a rounding can
            // put the true peak a hair over the ceiling: the written output is what counts.
            const auto corrected =
                correctTrim (*choice, processor.trimParam->get(), measured.loudness.integratedLufs, measured.overall);

            if (! corrected)
                return std::move (measured);

            setParameter (*processor.trimParam, static_cast<float> (*corrected));
            output = {};
        }
    }

    /** The figures of the pass that counts, and the notes they call for. */
    void describeRender (RenderResult& result, const DorviAudioProcessor& processor, Measurement measured)
    {
        result.settings = settingsOf (processor);
        std::copy (std::begin (measured.channels), std::end (measured.channels), std::begin (result.channels));
        result.overall = measured.overall;
        result.loudness = measured.loudness;
        result.curves = std::move (measured.curves);
        result.clippedSamples = measured.clippedSamples;

        if (result.numChannels == 1)
        {
            const auto& s = result.settings;
            if (s.invertRight || s.mono || ! dorvi::exactlyEqual (s.balance, 0.0f))
                result.notes.add ("the file is mono: the right-channel polarity, the mono sum and the balance do nothing to it");
        }

        if (! LoudnessMeter::canMeasure (result.sampleRate))
            result.notes.add ("no loudness at " + juce::String (result.sampleRate)
                              + " Hz: the loudness meter does not take this rate");
    }

    /** Every file asked for, complete under its temporary name. */
    Outcome finishFiles (const RenderOptions& options, const RenderResult& result, DorviAudioProcessor& processor, Output& output,
                         PendingRender& pending)
    {
        if (options.output)
        {
            if (auto failure = finishOutput (output, result))
                return output.file->named (*failure);

            pending.files.emplace_back (std::move (output.file), *options.output);
        }

        if (options.stateOut)
        {
            juce::MemoryBlock chunk;
            processor.getStateInformation (chunk);
            auto state = writeStateFile (*options.stateOut, chunk);

            if (auto* failure = std::get_if<Failure> (&state))
                return *failure;

            pending.files.emplace_back (std::move (std::get<0> (state)), *options.stateOut);
        }

        if (options.plot)
        {
            auto picture = drawLoudnessPlot (*options.plot, options, result);

            if (auto* failure = std::get_if<Failure> (&picture))
                return *failure;

            pending.files.emplace_back (std::move (std::get<0> (picture)), *options.plot);
        }

        return std::nullopt;
    }
} // namespace

Outcome PendingRender::commit (bool force)
{
    for (auto& [file, destination] : files)
        if (auto failure = file->commit (force))
            return failure;

    files.clear();
    return std::nullopt;
}

Expected<MeasuredInput> measureInput (const RenderOptions& options)
{
    MeasuredInput measured;
    auto& result = measured.result;
    auto opened = openInput (options.input, result);

    if (auto* failure = std::get_if<Failure> (&opened))
        return *failure;

    const auto& in = std::get<Input> (opened);
    DorviAudioProcessor processor;

    if (auto failure = configureProcessor (processor, options, result))
        return *failure;

    setParameter (*processor.trimParam, 0.0f);
    auto pass = runBlocks (processor, in, nullptr, result, LoudnessMeter::Figures::all, ReferencePeaks::Use::holdCeiling, {});

    if (auto* failure = std::get_if<Failure> (&pass))
        return *failure;

    measured.loudnessRecord = std::get<Measurement> (pass).loudnessRecord;
    describeRender (result, processor, std::move (std::get<Measurement> (pass)));
    return measured;
}

Expected<PendingRender> prepareRender (const RenderOptions& options, const Progress& progress)
{
    PendingRender pending;
    auto& result = pending.result;
    auto opened = openInput (options.input, result);

    if (auto* failure = std::get_if<Failure> (&opened))
        return *failure;

    const auto& in = std::get<Input> (opened);

    if (auto failure = checkOutputs (options, result))
        return *failure;

    DorviAudioProcessor processor;

    if (auto failure = configureProcessor (processor, options, result))
        return *failure;

    std::optional<TrimChoice> choice;
    const double firstShare = options.targetLufs ? 0.5 : 0.0;

    if (options.targetLufs)
    {
        auto chosen = chooseNormalisingTrim (processor, in, options, result, share (progress, 0.0, firstShare));

        if (auto* failure = std::get_if<Failure> (&chosen))
            return *failure;

        choice = std::get<TrimChoice> (chosen);
    }

    Output output;
    auto rendered = renderOutput (processor, in, output, options, result, choice, share (progress, firstShare, 1.0));

    if (auto* failure = std::get_if<Failure> (&rendered))
        return *failure;

    auto& measured = std::get<Measurement> (rendered);

    if (choice)
    {
        result.normalisation = finalNormalisation (*choice, measured.loudness.integratedLufs, measured.overall);

        // Gating can move the loudness after the trim: what was written decides, as before it.
        if (auto failure = refusal (options.input, *choice, *result.normalisation, measured.overall, options.bestEffort))
            return *failure;
    }

    pending.loudnessRecord = measured.loudnessRecord;
    describeRender (result, processor, std::move (measured));

    if (auto failure = finishFiles (options, result, processor, output, pending))
        return *failure;

    return pending;
}

Expected<RenderResult> renderFile (const RenderOptions& options, const Progress& progress)
{
    auto prepared = prepareRender (options, progress);

    if (auto* failure = std::get_if<Failure> (&prepared))
        return *failure;

    auto& pending = std::get<PendingRender> (prepared);

    // Everything is complete under temporary names before anything takes its final name, so a
    // failure leaves none of the files.
    if (auto failure = pending.commit (options.force))
        return *failure;

    return std::move (pending.result);
}

} // namespace render

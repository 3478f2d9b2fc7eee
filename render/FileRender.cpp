#include "render/FileRender.h"

#include "dsp/ExactlyEqual.h"
#include "processor/PluginProcessor.h"
#include "render/LoudnessPlot.h"
#include "render/Normalise.h"
#include "render/StateFile.h"
#include "render/files/AudioFile.h"
#include "render/files/SampleConversion.h"
#include "render/files/TemporaryOutputFile.h"
#include "render/measure/ReferencePeaks.h"

#include <cmath>
#include <sys/stat.h>

namespace render
{

namespace
{
    // What a typical host hands a plug-in per callback.
    constexpr int kBlockSize = 512;

    // Files shorter than this finish before a progress bar would tell anything.
    constexpr double kProgressSeconds = 5.0;

    // Samples of silence after the end of the file.
    constexpr int kTailSamples = 12;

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

    Outcome checkReadable (const juce::File& file)
    {
        if (file.isDirectory())
            return fileFailure (quoted (file) + " is a folder, not a file");

        if (! file.existsAsFile())
            return fileFailure ("cannot read " + quoted (file) + ": no such file");

        if (! file.hasReadAccess())
            return fileFailure ("cannot read " + quoted (file) + ": permission denied");

        return std::nullopt;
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

    void setParameter (juce::RangedAudioParameter& parameter, float plainValue)
    {
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
    }

    /** The input file, open, with what it holds described in the result. */
    struct Input
    {
        std::unique_ptr<AudioSource> source;
        SampleConversion codec;
    };

    Expected<Input> openInput (const juce::File& file, RenderResult& result)
    {
        if (auto failure = checkReadable (file))
            return *failure;

        auto opened = openAudioSource (file);

        if (auto* failure = std::get_if<Failure> (&opened))
            return *failure;

        Input in { std::move (std::get<std::unique_ptr<AudioSource>> (opened)), {} };
        static_cast<AudioFileInfo&> (result) = in.source->info();

        if (result.numChannels < 1 || result.numChannels > 2)
            return fileFailure (quoted (file) + " has " + juce::String (result.numChannels)
                                + " channels; only mono and stereo files are supported");

        if (! (result.sampleRate > 0.0) || ! std::isfinite (result.sampleRate))
            return fileFailure (quoted (file) + " gives no valid sample rate");

        in.codec = { result.floatingPoint, result.bitsPerSample };

        if (! in.codec.floatingPoint && (in.codec.bits < 8 || in.codec.bits > 32))
            return fileFailure (quoted (file) + " has " + juce::String (in.codec.bits) + "-bit samples, which are not supported");

        return in;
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

    /** The state, then the settings given on the command line over it. */
    Outcome configureProcessor (DorviAudioProcessor& processor, const RenderOptions& options, const RenderResult& result)
    {
        if (result.numChannels == 1)
            processor.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } });

        if (options.stateIn)
        {
            if (auto failure = checkReadable (*options.stateIn))
                return failure;

            if (auto failure = loadStateFile (processor, *options.stateIn))
                return failure;
        }

        if (options.trimDb)
            setParameter (*processor.trimParam, *options.trimDb);
        if (options.invertLeft)
            setParameter (*processor.invLParam, *options.invertLeft ? 1.0f : 0.0f);
        if (options.invertRight)
            setParameter (*processor.invRParam, *options.invertRight ? 1.0f : 0.0f);
        if (options.mono)
            setParameter (*processor.monoParam, *options.mono ? 1.0f : 0.0f);
        if (options.balance)
            setParameter (*processor.balanceParam, *options.balance);

        return std::nullopt;
    }

    Settings settingsOf (const DorviAudioProcessor& p)
    {
        return { p.trimParam->get(), p.invLParam->get(), p.invRParam->get(), p.monoParam->get(), p.balanceParam->get() };
    }

    /** The output file under its temporary name, and the writer filling it. */
    struct Output
    {
        std::unique_ptr<TemporaryOutputFile> file;
        std::unique_ptr<AudioSink> sink;
    };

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

    /** What one pass over the file measured on the output. */
    struct Measurement
    {
        Peaks channels[2];
        Peaks overall;
        Loudness loudness;
        LoudnessMeter::Record loudnessRecord;
        Curves curves;
        juce::int64 clippedSamples = 0;
    };

    /** One pass of the whole file through the processor: its buffers, sized once, and its meters. */
    class Pass
    {
    public:
        Pass (DorviAudioProcessor& p, const Input& input, Output* output, const RenderResult& info,
              LoudnessMeter::Figures figures, ReferencePeaks::Use referenceUse)
            : processor (p), in (input), out (output), numChannels (info.numChannels), rate (info.sampleRate),
              keepCurves (figures == LoudnessMeter::Figures::allWithCurve), loudness (numChannels, rate, figures),
              reference (numChannels, referenceUse), writtenSamples (bufferSize()), fileSamples (bufferSize()),
              floatSamples (bufferSize()), buffer (channelsOf (floatSamples, floatChannels), numChannels, kBlockSize)
        {
            channelsOf (writtenSamples, writtenChannels);
            channelsOf (fileSamples, channelSamples);
        }

        /** The processor as a fresh instance with its parameters already in place, so the file
            starts without a fade. */
        Outcome start()
        {
            for (auto* meter : { &processor.editorPeak[0], &processor.editorPeak[1], &processor.embedPeak[0],
                                 &processor.embedPeak[1], &processor.peakMax })
                meter->store (0.0f);

            if (auto failure = in.source->rewind())
                return failure;

            processor.setRateAndBufferSizeDetails (rate, kBlockSize);
            processor.prepareToPlay (rate, kBlockSize);
            return std::nullopt;
        }

        /** The next n frames: read, processed, measured and written if there is an output. */
        Outcome block (int n)
        {
            if (auto failure = in.source->read (channelSamples, n))
                return failure;

            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, n);

            for (int ch = 0; ch < numChannels; ++ch)
                in.codec.toFloat (channelSamples[ch], block.getWritePointer (ch), n);

            processor.processBlock (block, midi);
            measurePeaks (block, n);
            loudness.add (block.getArrayOfReadPointers(), n);

            if (out == nullptr)
            {
                reference.add (block.getArrayOfReadPointers(), n);
                return std::nullopt;
            }

            return write (block, n);
        }

        /** The true-peak curve takes the REAPER strip's meter value at each 100 ms step: the
            other two stay untouched for the figures. */
        void endCurveStep()
        {
            if (keepCurves)
                m.curves.truePeak.push_back (
                    std::max (processor.embedPeak[0].exchange (0.0f), processor.embedPeak[1].exchange (0.0f)));
        }

        /** Samples of silence after the end, so the last samples' interpolated values are judged too. */
        void runTail()
        {
            juce::AudioBuffer<float> tail (buffer.getArrayOfWritePointers(), numChannels, kTailSamples);
            tail.clear();
            processor.processBlock (tail, midi);
            measurePeaks (tail, 0);
        }

        Measurement finish()
        {
            processor.releaseResources();
            collectPeaks();

            loudness.finish();
            m.loudness = loudness.result();
            m.loudnessRecord = loudness.record();

            if (keepCurves)
                m.curves.shortTermLufs = loudness.shortTermCurve();

            if (! loudness.isMeasuring())
                m.loudness = {};

            return std::move (m);
        }

    private:
        size_t bufferSize() const { return static_cast<size_t> (numChannels * kBlockSize); }

        template <typename T>
        T* const* channelsOf (std::vector<T>& samples, T* (&channels)[2]) const
        {
            channels[0] = samples.data();
            channels[1] = samples.data() + (numChannels - 1) * kBlockSize;
            return channels;
        }

        void measurePeaks (const juce::AudioBuffer<float>& block, int n)
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto& peaks = m.channels[ch];
                blockPeak[ch] = samplePeak (block.getReadPointer (ch), n);
                peaks.samplePeak = std::max (peaks.samplePeak, blockPeak[ch]);
                // Read, never taken: a value left in place lets the meter skip what cannot raise it.
                peaks.truePeak = std::max (peaks.truePeak, static_cast<double> (processor.editorPeak[ch].load()));
            }
        }

        Outcome write (const juce::AudioBuffer<float>& block, int n)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                m.clippedSamples += in.codec.fromFloat (block.getReadPointer (ch), channelSamples[ch], n, blockPeak[ch]);

            // The second opinion judges the file as written: integers as they will be read back.
            if (in.codec.floatingPoint)
                reference.add (block.getArrayOfReadPointers(), n);
            else
            {
                for (int ch = 0; ch < numChannels; ++ch)
                    in.codec.toFloat (channelSamples[ch], writtenChannels[ch], n);

                reference.add (writtenChannels, n);
            }

            return out->sink->write (channelSamples, n);
        }

        void collectPeaks()
        {
            const auto referencePeaks = reference.finish();

            for (int ch = 0; ch < numChannels; ++ch)
            {
                m.channels[ch].referencePeak = referencePeaks[static_cast<size_t> (ch)].peak;
                m.channels[ch].topBand = referencePeaks[static_cast<size_t> (ch)].topBand;
                m.overall.samplePeak = std::max (m.overall.samplePeak, m.channels[ch].samplePeak);
                m.overall.truePeak = std::max (m.overall.truePeak, m.channels[ch].truePeak);
                m.overall.referencePeak = std::max (m.overall.referencePeak, m.channels[ch].referencePeak);
                m.overall.topBand = std::max (m.overall.topBand, m.channels[ch].topBand);
            }
        }

        DorviAudioProcessor& processor;
        const Input& in;
        Output* out;
        const int numChannels;
        const double rate;
        const bool keepCurves;
        Measurement m;
        LoudnessMeter loudness;
        ReferencePeaks reference;

        // Plain vectors under the buffers: GCC 12 sees a use after free in JUCE 8's inlined
        // HeapBlock here that is not there.
        std::vector<float> writtenSamples;
        std::vector<int> fileSamples;
        std::vector<float> floatSamples;
        float* writtenChannels[2] {};
        int* channelSamples[2] {};
        float* floatChannels[2] {};
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        double blockPeak[2] {};
    };

    /** Runs the whole file through the processor, writing to out if given, in host-sized blocks
        that never cross a 100 ms step of the curves. */
    Expected<Measurement> runBlocks (DorviAudioProcessor& processor, const Input& in, Output* out, const RenderResult& info,
                                     LoudnessMeter::Figures figures, ReferencePeaks::Use referenceUse, const Progress& progress)
    {
        const double rate = info.sampleRate;
        Pass pass (processor, in, out, info, figures, referenceUse);

        if (auto failure = pass.start())
            return *failure;

        int step = 1;
        double lastProgress = -1.0;
        const bool showProgress = progress && static_cast<double> (info.frames) > kProgressSeconds * rate;

        for (juce::int64 position = 0; position < info.frames;)
        {
            auto stepEnd = stepBoundary (step, rate);

            for (; stepEnd <= position; stepEnd = stepBoundary (++step, rate))
                pass.endCurveStep();

            const int n = static_cast<int> (std::min<juce::int64> ({ kBlockSize, info.frames - position, stepEnd - position }));

            if (auto failure = pass.block (n))
                return *failure;

            position += n;

            if (position == stepEnd)
                pass.endCurveStep(), ++step;

            const double done = static_cast<double> (position) / static_cast<double> (info.frames);
            if (showProgress && done - lastProgress >= 0.005)
            {
                progress (done);
                lastProgress = done;
            }
        }

        pass.runTail();

        // The last, partial step (with the tail's interpolated values) when the file ends inside one.
        if (info.frames > stepBoundary (step - 1, rate))
            pass.endCurveStep();

        return pass.finish();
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

Expected<MeasuredInput> measureSum (const std::vector<RenderOptions>& stems, bool withTheirSettings)
{
    const auto count = stems.size();
    std::vector<RenderResult> infos (count);
    std::vector<Input> inputs;
    std::vector<std::unique_ptr<DorviAudioProcessor>> processors;
    juce::int64 frames = 0;

    for (size_t i = 0; i < count; ++i)
    {
        auto opened = openInput (stems[i].input, infos[i]);

        if (auto* failure = std::get_if<Failure> (&opened))
            return *failure;

        inputs.push_back (std::move (std::get<Input> (opened)));
        processors.push_back (std::make_unique<DorviAudioProcessor>());

        // Written stems are summed as they are; inputs as the settings make them, at trim 0.
        if (auto failure = configureProcessor (*processors.back(), withTheirSettings ? stems[i] : RenderOptions {}, infos[i]))
            return *failure;

        setParameter (*processors.back()->trimParam, 0.0f);
        frames = std::max (frames, infos[i].frames);
    }

    MeasuredInput sum;
    auto& result = sum.result;
    static_cast<AudioFileInfo&> (result) = infos.front();
    result.frames = frames;
    const int numChannels = result.numChannels;
    const double rate = result.sampleRate;

    // The sum passes a neutral DORVI, bit for bit, for its BS.1770-4 reading.
    DorviAudioProcessor meter;
    configureProcessor (meter, {}, result);

    meter.setRateAndBufferSizeDetails (rate, kBlockSize);
    meter.prepareToPlay (rate, kBlockSize);

    for (size_t i = 0; i < count; ++i)
    {
        if (auto failure = inputs[i].source->rewind())
            return *failure;
        processors[i]->setRateAndBufferSizeDetails (rate, kBlockSize);
        processors[i]->prepareToPlay (rate, kBlockSize);
    }

    LoudnessMeter loudness (numChannels, rate, LoudnessMeter::Figures::all);
    ReferencePeaks reference (numChannels, ReferencePeaks::Use::holdCeiling);
    std::vector<int> fileSamples (static_cast<size_t> (2 * kBlockSize));
    int* fileChannels[2] { fileSamples.data(), fileSamples.data() + kBlockSize };
    std::vector<float> stemSamples (static_cast<size_t> (2 * kBlockSize)), sumSamples (static_cast<size_t> (2 * kBlockSize));
    float* stemChannels[2] { stemSamples.data(), stemSamples.data() + kBlockSize };
    float* sumChannels[2] { sumSamples.data(), sumSamples.data() + kBlockSize };
    juce::MidiBuffer midi;
    Peaks peaks;

    const auto readPeaks = [&] (const juce::AudioBuffer<float>& block, int n) {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            peaks.samplePeak = std::max (peaks.samplePeak, samplePeak (block.getReadPointer (ch), n));
            peaks.truePeak = std::max (peaks.truePeak, static_cast<double> (meter.editorPeak[ch].load()));
        }
    };

    int step = 1;

    for (juce::int64 position = 0; position < frames;)
    {
        auto stepEnd = stepBoundary (step, rate);
        while (stepEnd <= position)
            stepEnd = stepBoundary (++step, rate);

        const int n = static_cast<int> (std::min<juce::int64> ({ kBlockSize, frames - position, stepEnd - position }));
        juce::AudioBuffer<float> sumBlock (sumChannels, numChannels, n);
        sumBlock.clear();

        for (size_t i = 0; i < count; ++i)
        {
            // A stem that ends a little early adds nothing after its end, as in a mix.
            const int held = static_cast<int> (std::clamp<juce::int64> (infos[i].frames - position, 0, n));
            if (held == 0)
                continue;

            if (auto failure = inputs[i].source->read (fileChannels, held))
                return *failure;

            juce::AudioBuffer<float> stemBlock (stemChannels, numChannels, held);
            for (int ch = 0; ch < numChannels; ++ch)
                inputs[i].codec.toFloat (fileChannels[ch], stemBlock.getWritePointer (ch), held);

            processors[i]->processBlock (stemBlock, midi);

            for (int ch = 0; ch < numChannels; ++ch)
                sumBlock.addFrom (ch, 0, stemBlock, ch, 0, held);
        }

        meter.processBlock (sumBlock, midi);
        readPeaks (sumBlock, n);
        loudness.add (sumBlock.getArrayOfReadPointers(), n);
        reference.add (sumBlock.getArrayOfReadPointers(), n);
        position += n;
        if (position == stepEnd)
            ++step;
    }

    juce::AudioBuffer<float> tail (sumChannels, numChannels, kTailSamples);
    tail.clear();
    meter.processBlock (tail, midi);
    readPeaks (tail, 0);

    const auto referencePeaks = reference.finish();
    for (const auto& r : referencePeaks)
    {
        peaks.referencePeak = std::max (peaks.referencePeak, r.peak);
        peaks.topBand = std::max (peaks.topBand, r.topBand);
    }

    loudness.finish();
    result.loudness = loudness.isMeasuring() ? loudness.result() : Loudness {};
    result.overall = peaks;
    result.settings = settingsOf (*processors.front());
    sum.loudnessRecord = loudness.record();
    return sum;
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

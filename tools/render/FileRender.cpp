/*
 * Reads a WAV, AIFF or FLAC file through a JUCE reader, runs it in 512-frame blocks through a
 * DorviAudioProcessor set up from the options, and measures the sample peak and the plug-in's
 * true-peak reading per channel and overall. All the checks that need no processing (input
 * readable, one or two channels, a usable rate and bit depth, output names and clashes, the state
 * chunk) run before any audio is processed. OUT and the state file are written to temporary files
 * beside their final names. They are committed only after the whole render, a read-back of OUT and
 * the state write have succeeded, so any Failure returned earlier leaves no final name touched.
 */
#include "tools/render/FileRender.h"

#include "dsp/ExactlyEqual.h"
#include "tools/render/SampleConversion.h"
#include "tools/render/TemporaryOutputFile.h"
#include "ui/JuceCompat.h"

#include "processor/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace render
{

namespace
{
    // What a typical host hands a plug-in per callback.
    constexpr int kBlockSize = 512;

    // Files shorter than this finish before a progress bar would tell anything.
    constexpr double kProgressSeconds = 5.0;

    // Samples of silence after the end, so the last samples' interpolated values are judged too.
    constexpr int kTailSamples = 12;

    // Single quotes around the full path make names with spaces readable in messages.
    juce::String quoted (const juce::File& f) { return "'" + f.getFullPathName() + "'"; }

    // Failure constructors: exit code 1 when a file cannot be read or written, 2 when the command
    // line asks for something wrong.
    Failure fileFailure (juce::String message) { return { std::move (message), 1 }; }
    Failure usageFailure (juce::String message) { return { std::move (message), 2 }; }

    // Compares device and inode, so two spellings of one path, or a hard link to it, count as the
    // same file. If either stat fails, for instance because OUT does not exist yet, they are not
    // the same.
    bool sameFile (const juce::File& a, const juce::File& b)
    {
        struct stat sa
        {
        }, sb {};

        if (::stat (a.getFullPathName().toRawUTF8(), &sa) != 0 || ::stat (b.getFullPathName().toRawUTF8(), &sb) != 0)
            return false;

        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }

    // The folder test comes first: a folder also fails existsAsFile and would otherwise be
    // reported as missing.
    std::optional<Failure> checkReadable (const juce::File& file)
    {
        if (file.isDirectory())
            return fileFailure (quoted (file) + " is a folder, not a file");

        if (! file.existsAsFile())
            return fileFailure ("cannot read " + quoted (file) + ": no such file");

        if (! file.hasReadAccess())
            return fileFailure ("cannot read " + quoted (file) + ": permission denied");

        return std::nullopt;
    }

    // what names the argument in messages. The same-file test precedes the force test, so even
    // --force cannot make the input its own output. An existing file is only refused here;
    // replacing it happens at commit.
    std::optional<Failure> checkWritable (const juce::File& file, const juce::File& input, bool force, const char* what)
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

    // The first quality option whose name contains "default", ignoring case; index 0 when the
    // format lists none or none is so named.
    int defaultQualityIndex (juce::AudioFormat& format)
    {
        const auto options = format.getQualityOptions();

        for (int i = 0; i < options.size(); ++i)
            if (options[i].containsIgnoreCase ("default"))
                return i;

        return 0;
    }

    // The first word of the reader's format name, e.g. "WAV file" gives "WAV".
    juce::String shortFormatName (const juce::String& name) { return name.upToFirstOccurrenceOf (" ", false, false); }

    /** The chunk in a temporary file beside its final name, ready to commit. */
    std::unique_ptr<TemporaryOutputFile> writeStateFile (const juce::File& file, const juce::MemoryBlock& chunk,
                                                         juce::String& error)
    {
        // On any failure this returns null with error set. On success the caller holds the
        // uncommitted temporary.
        auto temporary = TemporaryOutputFile::create (file, error);

        if (temporary == nullptr)
            return nullptr;

        auto stream = temporary->openStream();

        if (stream == nullptr || ! stream->write (chunk.getData(), chunk.getSize()))
        {
            error = "cannot write " + quoted (file);
            return nullptr;
        }

        // Flushing before the status check makes a write error in buffered data show here rather
        // than at commit.
        stream->flush();

        if (stream->getStatus().failed())
        {
            error = "cannot write " + quoted (file) + ": " + stream->getStatus().getErrorMessage();
            return nullptr;
        }

        return temporary;
    }
} // namespace

// Failures are returned in the order met. Nothing is processed until every argument and file check
// has passed.
std::variant<RenderResult, Failure> renderFile (const RenderOptions& options, const std::function<void (double)>& progress)
{
    if (auto failure = checkReadable (options.input))
        return *failure;

    juce::AudioFormatManager formats;
    // Each format object is handed to the manager; WAV is registered as its default format.
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);

    // JUCE's file stream reads unbuffered: one system call per block would cost more than the
    // processing. The formats try the stream in turn, so it must be able to seek back.
    std::unique_ptr<juce::AudioFormatReader> reader;

    // A 256 KiB (1 << 18) buffer; true gives the buffered stream ownership of the file stream, and
    // the reader then owns the buffered stream.
    if (auto stream = options.input.createInputStream())
        reader.reset (formats.createReaderFor (std::make_unique<juce::BufferedInputStream> (stream.release(), 1 << 18, true)));

    if (reader == nullptr)
        return fileFailure (quoted (options.input) + " is not a WAV, AIFF or FLAC file that can be read");

    // The registered format matching the reader, used to check OUT's name and to write and reread
    // it; null only if no name matches.
    juce::AudioFormat* format = nullptr;

    for (auto* candidate : formats)
        if (candidate->getFormatName() == reader->getFormatName())
            format = candidate;

    RenderResult result;
    result.formatName = shortFormatName (reader->getFormatName());
    result.bitsPerSample = static_cast<int> (reader->bitsPerSample);
    result.floatingPoint = reader->usesFloatingPointData;
    result.sampleRate = reader->sampleRate;
    result.numChannels = static_cast<int> (reader->numChannels);
    // A negative length from the reader is treated as an empty file.
    result.frames = std::max<juce::int64> (0, reader->lengthInSamples);

    if (result.numChannels < 1 || result.numChannels > 2)
        return fileFailure (quoted (options.input) + " has " + juce::String (result.numChannels)
                            + " channels; only mono and stereo files are supported");

    // Written as a negation so that a NaN rate fails too.
    if (! (result.sampleRate > 0.0) || ! std::isfinite (result.sampleRate))
        return fileFailure (quoted (options.input) + " gives no valid sample rate");

    const SampleConversion codec { result.floatingPoint, result.bitsPerSample };

    // Floating-point files pass at any width; integer ones only from 8 to 32 bits.
    if (! codec.floatingPoint && (codec.bits < 8 || codec.bits > 32))
        return fileFailure (quoted (options.input) + " has " + juce::String (codec.bits)
                            + "-bit samples, which are not supported");

    if (options.output)
    {
        if (auto failure = checkWritable (*options.output, options.input, options.force, "OUT"))
            return *failure;

        // OUT must carry an extension of IN's format: IN.wav with OUT.flac is a usage error, since
        // the output is always written in IN's format.
        if (format == nullptr || ! format->canHandleFile (*options.output))
            return usageFailure ("OUT must be named like a " + result.formatName + " file ("
                                 + (format != nullptr ? format->getFileExtensions().joinIntoString (", ") : juce::String())
                                 + "), as IN is one");

        if (! format->getPossibleBitDepths().contains (codec.bits))
            return fileFailure ("cannot write " + juce::String (codec.bits) + "-bit " + result.formatName + " files");
    }

    if (options.stateOut)
    {
        if (auto failure = checkWritable (*options.stateOut, options.input, options.force, "--save-state file"))
            return *failure;

        // sameFile cannot match two names that do not exist yet, so identical paths are compared
        // as text as well.
        if (options.output && options.stateOut->getFullPathName() == options.output->getFullPathName())
            return usageFailure ("--save-state and OUT name the same file");
    }

    DorviAudioProcessor processor;

    // Only mono files change the layout; stereo files run with the processor's own.
    if (result.numChannels == 1)
        processor.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } });

    if (options.stateIn)
    {
        if (auto failure = checkReadable (*options.stateIn))
            return *failure;

        juce::MemoryBlock chunk;

        // Files over 16 MiB are refused before loading; the int check after it exists because
        // restoreState takes the size as an int.
        if (options.stateIn->getSize() > 16 * 1024 * 1024 || ! options.stateIn->loadFileAsData (chunk))
            return fileFailure ("cannot read " + quoted (*options.stateIn) + " as a state chunk");

        if (chunk.getSize() > static_cast<size_t> (std::numeric_limits<int>::max())
            || ! processor.restoreState (chunk.getData(), static_cast<int> (chunk.getSize())))
            return fileFailure (quoted (*options.stateIn) + " is not a DORVI state chunk");
    }

    // Applied after the state chunk is restored, so command-line values override the chunk's.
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

    // Read back from the parameters, so the result reports the chunk and the overrides combined.
    result.settings = { processor.trimParam->get(), processor.invLParam->get(), processor.invRParam->get(),
                        processor.monoParam->get(), processor.balanceParam->get() };

    if (result.numChannels == 1)
    {
        const auto& s = result.settings;
        // balance is compared exactly with 0; any other value earns the note.
        if (s.invertRight || s.mono || ! dorvi::exactlyEqual (s.balance, 0.0f))
            result.notes.add ("the file is mono: the right-channel polarity, the mono sum and the balance do nothing to it");
    }

    // Parameters are in place before prepareToPlay, so the file starts without a fade.
    processor.setRateAndBufferSizeDetails (result.sampleRate, kBlockSize);
    // The rate and block size are set before prepareToPlay so the processor prepares for the
    // file's rate.
    processor.prepareToPlay (result.sampleRate, kBlockSize);

    std::unique_ptr<TemporaryOutputFile> temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;

    if (options.output)
    {
        juce::String error;
        temporary = TemporaryOutputFile::create (*options.output, error);

        if (temporary == nullptr)
            return fileFailure (error);

        std::unique_ptr<juce::OutputStream> stream = temporary->openStream();

        if (stream == nullptr)
            return fileFailure ("cannot write " + quoted (temporary->getTemporaryFile()));

        // The writer uses IN's format, rate, channel count and bit depth, and carries over IN's
        // metadata.
        writer = ui::compat::createWriter (*format, stream, result.sampleRate, result.numChannels, codec.bits,
                                           reader->metadataValues, defaultQualityIndex (*format));

        if (writer == nullptr)
            return fileFailure ("cannot write a " + juce::String (codec.bits) + "-bit " + result.formatName + " file at "
                                + juce::String (result.sampleRate) + " Hz");
    }

    const int numChannels = result.numChannels;
    // Planar integer storage, one 512-int run per channel. For mono, numChannels - 1 is 0, so both
    // pointers address the same run and the second is never read; for stereo they start 512 ints
    // apart.
    juce::HeapBlock<int> fileSamples (numChannels * kBlockSize);
    int* channelSamples[2] { fileSamples.get(), fileSamples.get() + (numChannels - 1) * kBlockSize };
    // Allocated once at full block size; each block and the tail wrap its storage at their own
    // length.
    juce::AudioBuffer<float> buffer (numChannels, kBlockSize);
    juce::MidiBuffer midi;

    // Each channel's sample peak of the latest block, handed on to the integer conversion.
    double blockPeak[2] {};

    // After the tail n is 0, so no tail sample enters the sample peak; only the true-peak reading
    // is taken again.
    const auto measureBlock = [&] (int n) {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& peaks = result.channels[ch];
            blockPeak[ch] = samplePeak (buffer.getReadPointer (ch), n);
            peaks.samplePeak = std::max (peaks.samplePeak, blockPeak[ch]);
            // Read, never taken: a value left in place lets the meter skip what cannot raise it.
            peaks.truePeak = std::max (peaks.truePeak, static_cast<double> (processor.editorPeak[ch].load()));
        }
    };

    double lastProgress = -1.0;
    // Progress is shown only beyond 5 seconds of audio, e.g. more than 240000 frames at 48 kHz.
    const bool showProgress = progress && static_cast<double> (result.frames) > kProgressSeconds * result.sampleRate;

    for (juce::int64 position = 0; position < result.frames;)
    {
        // The last block may be short: 1000 frames run as 512 then 488.
        const int n = static_cast<int> (std::min<juce::int64> (kBlockSize, result.frames - position));

        if (! reader->read (channelSamples, numChannels, position, n, false))
            return fileFailure ("cannot read " + quoted (options.input) + " past frame " + juce::String (position));

        // A view of buffer's storage with exactly n frames, so the processor sees the real length
        // of a short last block.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, n);

        for (int ch = 0; ch < numChannels; ++ch)
            codec.toFloat (channelSamples[ch], block.getWritePointer (ch), n);

        processor.processBlock (block, midi);
        measureBlock (n);

        if (writer != nullptr)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                result.clippedSamples += codec.fromFloat (block.getReadPointer (ch), channelSamples[ch], n, blockPeak[ch]);

            // The writer reads channel pointers up to a null one.
            const int* toWrite[3] { channelSamples[0], numChannels == 2 ? channelSamples[1] : nullptr, nullptr };

            if (! writer->write (toWrite, n))
                return fileFailure ("cannot write " + quoted (temporary->getTemporaryFile()) + " (is the disk full?)");
        }

        position += n;

        const double done = static_cast<double> (position) / static_cast<double> (result.frames);
        // Reports at most every 0.5 % of the file, about 200 calls however long it is.
        if (showProgress && done - lastProgress >= 0.005)
        {
            progress (done);
            lastProgress = done;
        }
    }

    {
        // Silence run through the processor so its true-peak reading covers the interpolation past
        // the last sample; the tail is measured but never written.
        juce::AudioBuffer<float> tail (buffer.getArrayOfWritePointers(), numChannels, kTailSamples);
        tail.clear();
        processor.processBlock (tail, midi);
        measureBlock (0);
    }

    processor.releaseResources();

    for (int ch = 0; ch < numChannels; ++ch)
    {
        // The overall figures are the largest of the per-channel ones.
        result.overall.samplePeak = std::max (result.overall.samplePeak, result.channels[ch].samplePeak);
        result.overall.truePeak = std::max (result.overall.truePeak, result.channels[ch].truePeak);
    }

    // The state file is written before OUT is committed, so a failure there leaves neither.
    std::unique_ptr<TemporaryOutputFile> stateFile;

    if (options.stateOut)
    {
        juce::MemoryBlock chunk;
        // Taken after the render, so the chunk holds the settings actually used.
        processor.getStateInformation (chunk);
        juce::String error;
        stateFile = writeStateFile (*options.stateOut, chunk, error);

        if (stateFile == nullptr)
            return fileFailure (error);
    }

    if (writer != nullptr)
    {
        writer.reset(); // completes the header

        // Read back what landed on disk: a short write or a failed header update shows here.
        std::unique_ptr<juce::AudioFormatReader> check;

        // true hands the stream to the reader, which closes it when reset.
        if (auto in = temporary->getTemporaryFile().createInputStream())
            check.reset (format->createReaderFor (in.release(), true));

        // The reread file must match the rendered frame count and channel count exactly.
        if (check == nullptr || check->lengthInSamples != result.frames || static_cast<int> (check->numChannels) != numChannels)
            return fileFailure ("writing " + quoted (*options.output) + " failed (is the disk full?)");

        // The reader is closed before commit so the temporary file is not held open while it is
        // moved into place.
        check.reset();
        juce::String error;

        // force decides whether an existing OUT may be replaced.
        if (! temporary->commit (options.force, error))
            return fileFailure (error);
    }

    // The state file is renamed into place last, after OUT.
    if (stateFile != nullptr)
    {
        juce::String error;

        if (! stateFile->commit (options.force, error))
            return fileFailure (error);
    }

    return result;
}

} // namespace render

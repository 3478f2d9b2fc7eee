#include "render/AudioFile.h"

#include "dsp/ExactlyEqual.h"
#include "render/FlacFile.h"
#include "render/PcmFile.h"

namespace render
{

Expected<std::unique_ptr<AudioSource>> openAudioSource (const juce::File& file)
{
    if (auto pcm = readPcmContainer (file))
    {
        if (auto* failure = std::get_if<Failure> (&*pcm))
            return *failure;

        return openPcmSource (file, std::move (std::get<PcmContainer> (*pcm)));
    }

    if (auto flac = openFlacSource (file))
        return std::move (*flac);

    return fileFailure (quoted (file) + " is not a WAV, AIFF or FLAC file");
}

Outcome verifyWrittenFile (const juce::File& file, const AudioSink& sink, const AudioFileInfo& expected)
{
    const auto failed = [&file] (const juce::String& why) {
        return fileFailure ("the written file " + quoted (file) + " does not read back as written: " + why);
    };

    auto opened = openAudioSource (file);

    if (auto* failure = std::get_if<Failure> (&opened))
        return failed (failure->message);

    auto& source = *std::get<std::unique_ptr<AudioSource>> (opened);
    const auto& got = source.info();

    if (got.numChannels != expected.numChannels || got.bitsPerSample != expected.bitsPerSample
        || got.floatingPoint != expected.floatingPoint || ! dorvi::exactlyEqual (got.sampleRate, expected.sampleRate)
        || got.frames != expected.frames || ! got.notes.isEmpty())
        return failed ("its header describes other audio");

    constexpr int kBlock = 8192;
    std::vector<int> samples (2 * kBlock);
    int* channels[2] { samples.data(), samples.data() + (got.numChannels - 1) * kBlock };
    SampleHash hash;

    for (std::int64_t done = 0; done < got.frames;)
    {
        const int n = static_cast<int> (std::min<std::int64_t> (kBlock, got.frames - done));

        if (auto failure = source.read (channels, n))
            return failed (failure->message);

        hash.add (channels, got.numChannels, n);
        done += n;
    }

    if (hash != sink.samplesWritten())
        return failed ("its samples differ from those written");

    return std::nullopt;
}

} // namespace render

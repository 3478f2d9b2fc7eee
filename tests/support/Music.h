#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <vector>

/** Recorded music rendered by tools/test-music/make-test-music.sh (tools/run-tests.sh makes it;
    never committed), found through DORVI_MUSIC_DIR or in build/test-music. */
namespace music
{

inline juce::File folder()
{
    if (const char* dir = std::getenv ("DORVI_MUSIC_DIR"); dir != nullptr && *dir != '\0')
        return juce::File (dir);

    return juce::File (DORVI_SOURCE_DIR).getChildFile ("build/test-music");
}

inline const char* const kFiles[] { "drums.wav", "ensemble.wav", "pads.wav" };

/** One channel of a file from `startSeconds` on, or nothing if the file is not there. */
inline std::vector<float> channel (const char* name, int channelIndex, double startSeconds, double seconds)
{
    // JUCE's readers take a stream they must not be given null.
    auto stream = folder().getChildFile (name).createInputStream();

    if (stream == nullptr)
        return {};

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));

    if (reader == nullptr)
        return {};

    const auto start = static_cast<juce::int64> (startSeconds * reader->sampleRate);
    const auto length = static_cast<int> (
        juce::jmin<juce::int64> (static_cast<juce::int64> (seconds * reader->sampleRate), reader->lengthInSamples - start));
    juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels), juce::jmax (length, 0));
    reader->read (&buffer, 0, buffer.getNumSamples(), start, true, true);

    const int ch = juce::jmin (channelIndex, buffer.getNumChannels() - 1);
    return { buffer.getReadPointer (ch), buffer.getReadPointer (ch) + buffer.getNumSamples() };
}

inline const char* const kMissing = "recorded music is missing: run tools/test-music/make-test-music.sh "
                                    "(tools/run-tests.sh does) or set DORVI_MUSIC_DIR";

} // namespace music

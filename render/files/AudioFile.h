#pragma once

#include "render/base/Failure.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace render
{

/** What an audio file holds. Samples travel as the files hold them: integers left-justified in
    32 bits, or the bits of 32-bit floats. */
struct AudioFileInfo
{
    juce::String formatName; // "WAV", "AIFF" or "FLAC"
    int bitsPerSample = 0;
    bool floatingPoint = false;
    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 frames = 0;

    /** Harmless oddities worth a line on standard error (a length the header did not give). */
    juce::StringArray notes;
};

/** The output's own figures, for metadata that records them. */
struct OutputFigures
{
    std::optional<double> integratedLufs, rangeLu, maxMomentaryLufs, maxShortTermLufs, truePeakDbtp;
};

/** Writes one file in the input's format, carrying the input's metadata. */
class AudioSink
{
public:
    virtual ~AudioSink() = default;

    /** Exactly numFrames frames, one pointer per channel. */
    virtual Outcome write (const int* const* channels, int numFrames) = 0;

    /** Completes the file, with the figures of what was written, and syncs it to the device. */
    virtual Outcome finish (const OutputFigures& figures) = 0;

    /** Reads the finished file back: its header must describe what was written and its audio
        must be the bytes that were written, or the file is not handed over. */
    virtual Outcome verify() const = 0;
};

/** Reads one file from its start, as often as asked. */
class AudioSource
{
public:
    virtual ~AudioSource() = default;

    const AudioFileInfo& info() const noexcept { return description; }

    /** Back to the first frame. */
    virtual Outcome rewind() = 0;

    /** Exactly numFrames frames, one pointer per channel; a file that ends early or fails its own
        checks is a failure, never made good with silence. */
    virtual Outcome read (int* const* channels, int numFrames) = 0;

    /** A writer for a file like this one: same format, same metadata, except what describes the
        level, which the output's figures replace or which is left out. history says in a few
        words what was done to the audio, for formats that keep such a record. */
    virtual Expected<std::unique_ptr<AudioSink>> createSink (const juce::File& file, const juce::String& history) const = 0;

protected:
    AudioFileInfo description;
};

/** A length as "m:ss.mmm", to the nearest millisecond; a count of frames where the rate is not one. */
juce::String durationText (juce::int64 frames, double sampleRate);

/** The refusal of a file that holds fewer frames than its header promises. */
Failure cutShort (const juce::File& file, juce::int64 promisedFrames, juce::int64 heldFrames, double sampleRate);

/** Opens a WAV, AIFF or FLAC file, checking its header against what it holds. */
Expected<std::unique_ptr<AudioSource>> openAudioSource (const juce::File& file);

} // namespace render

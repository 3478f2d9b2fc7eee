#pragma once

// WAV files of the host suites' renders, read and written as 32-bit float.

#include "ui/JuceCompat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

/** The whole file as floats; null if it cannot be read or holds nothing. */
inline std::unique_ptr<juce::AudioBuffer<float>> readWav (const juce::File& file, double* sampleRate = nullptr)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return nullptr;

    if (sampleRate != nullptr)
        *sampleRate = reader->sampleRate;

    auto buffer = std::make_unique<juce::AudioBuffer<float>> (static_cast<int> (reader->numChannels),
                                                              static_cast<int> (reader->lengthInSamples));
    reader->read (buffer.get(), 0, buffer->getNumSamples(), 0, true, true);
    return buffer;
}

/** A stereo 32-bit float WAV at 48 kHz, in place of whatever was there. */
inline bool writeFloatWav (const juce::File& file, const std::vector<float>& left, const std::vector<float>& right)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    const auto writer = stream != nullptr ? ui::compat::createWriter (wav, stream, 48000.0, 2, 32, {}, 0) : nullptr;
    const float* channels[] { left.data(), right.data() };
    return writer != nullptr && writer->writeFromFloatArrays (channels, 2, static_cast<int> (left.size()));
}

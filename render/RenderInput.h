#pragma once

#include "render/RenderOptions.h"
#include "render/RenderResult.h"
#include "render/base/Failure.h"
#include "render/files/AudioFile.h"
#include "render/files/SampleConversion.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class DorviAudioProcessor;

namespace render
{

// What a typical host hands a plug-in per callback.
constexpr int kBlockSize = 512;

// Samples of silence after the end of a file, so its last samples' interpolated values are judged too.
constexpr int kTailSamples = 12;

/** An input file, open, and how its samples become the plug-in's floats. */
struct Input
{
    std::unique_ptr<AudioSource> source;
    SampleConversion codec;
};

Outcome checkReadable (const juce::File& file);

/** The input file, open, with what it holds described in the result. */
Expected<Input> openInput (const juce::File& file, RenderResult& result);

void setParameter (juce::RangedAudioParameter& parameter, float plainValue);

/** The bus layout for the input, the state, then the settings given on the command line over it. */
Outcome configureProcessor (DorviAudioProcessor& processor, const RenderOptions& options, const RenderResult& result);

/** The settings the processor holds. */
Settings settingsOf (const DorviAudioProcessor& processor);

} // namespace render

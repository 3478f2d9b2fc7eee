#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <vector>

/** What an AAX host receives when it asks the plug-in to describe itself, derived from the
    processor's own answers the way JUCE's AAX client layer derives it. The AAX SDK is not
    needed to build or check it. */
namespace dorvi::aax
{

struct StemFormat
{
    juce::AudioChannelSet channels;
    std::uint32_t code = 0;
};

struct Component
{
    StemFormat input, output;
    juce::String manufacturerId, productId;
    juce::String nativeId, audioSuiteId;
    bool canBypass = true;
    bool multiMonoSupport = true;
    bool observesTransportState = true;
    int sideChainInputs = 0;
    int auxOutputStems = 0;
    int midiNodes = 0;
    int meters = 0;
};

struct Effect
{
    juce::String identifier;
    juce::StringArray names;
    int category = 0;
    int meters = 0;
    int pageTableResources = 0;
    std::vector<Component> components;
};

struct Collection
{
    juce::String manufacturerName;
    juce::StringArray packageNames;
    std::uint32_t packageVersion = 0;
    Effect effect;
};

/** The stem formats the client layer offers, in its order, with their AAX codes. */
const std::vector<StemFormat>& stemFormats();

/** JUCE's default plug-in ID for a main bus pair: 'j', 'c' (native) or 'y' (AudioSuite), then
    one character per layout at its index in JUCE's list of AAX layouts. */
juce::String pluginId (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output, bool audioSuite);

Collection describe (juce::AudioProcessor& processor);

} // namespace dorvi::aax

#pragma once

#include "support/PluginLoader.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

/** What a host must see of the plug-in, whatever the format it was loaded through. */
namespace hosted
{

inline const juce::StringArray kNames { "Trim", "Polarity L", "Polarity R", "Mono", "Balance" };

/** The plug-in's five parameters, each with its default, and besides them only the bypass
    switch that the format's wrapper adds for the host. Returns the names in the host's order. */
inline juce::StringArray expectFiveParametersAndTheWrappersBypass (juce::AudioPluginInstance& instance)
{
    const float defaults[] { 0.5f, 0.0f, 0.0f, 0.0f, 0.5f };
    juce::StringArray seen;

    for (auto* p : instance.getParameters())
    {
        const auto name = p->getName (100);
        seen.add (name);

        if (const int index = kNames.indexOf (name); index >= 0)
        {
            EXPECT_TRUE (p->isAutomatable()) << name;
            EXPECT_NEAR (p->getValue(), defaults[index], 1e-6f) << name;
        }
        else
        {
            EXPECT_EQ (name, "Bypass");
        }
    }

    EXPECT_EQ (seen.size(), 6) << seen.joinIntoString (", ");
    for (const auto& name : kNames)
        EXPECT_TRUE (seen.contains (name)) << name;

    return seen;
}

/** Runs `blocks` blocks of the given input through both channels and returns the outputs. */
inline juce::AudioBuffer<float> run (juce::AudioPluginInstance& instance, const std::vector<float>& input, int blockSize)
{
    const int total = static_cast<int> (input.size());
    juce::AudioBuffer<float> out (2, total);

    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        juce::AudioBuffer<float> block (2, n);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input.data() + start, n);

        juce::MidiBuffer midi;
        instance.processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, block, ch, 0, n);
    }

    return out;
}

inline void expectNeutralIsBitExact (juce::AudioPluginInstance& instance)
{
    instance.prepareToPlay (48000.0, 512);
    const auto input = signals::awkward (4096);
    const auto out = run (instance, input, 512);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_TRUE (signals::sameBits (out.getReadPointer (ch), input.data(), input.size())) << "channel " << ch;
}

inline void expectTrimAfterTheFade (juce::AudioPluginInstance& instance)
{
    instance.prepareToPlay (48000.0, 512);
    run (instance, signals::constant (512, 0.0f), 512);

    PluginLoader::setTrimDb (instance, 6.0f);
    const auto input = signals::noise (4096, 0.25f, 21);
    const auto out = run (instance, input, 512);

    // The change arrives with the next block and fades over 960 samples at 48 kHz.
    const double gain = std::pow (10.0, 6.0 / 20.0);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 960; i < 4096; ++i)
            ASSERT_EQ (out.getSample (ch, i), static_cast<float> (gain * input[static_cast<size_t> (i)]))
                << "channel " << ch << ", sample " << i;

    EXPECT_NE (out.getSample (0, 0), static_cast<float> (gain * input[0]));
}

inline void expectStateRestoresIntoASecondInstance (juce::AudioPluginInstance& first, juce::AudioPluginInstance& second)
{
    // Prepared first, as hosts do: JUCE's LV2 host makes a new instance in prepareToPlay, from
    // its saved state, and a control port's value set before that is lost.
    for (auto* instance : { &first, &second })
        instance->prepareToPlay (48000.0, 512);

    const float values[] { 0.3f, 1.0f, 0.0f, 1.0f, 0.825f };
    for (int i = 0; i < 5; ++i)
    {
        for (auto* instance : { &first, &second })
            ASSERT_NE (PluginLoader::parameter (*instance, kNames[i]), nullptr)
                << "the host sees no parameter named " << kNames[i];

        PluginLoader::parameter (first, kNames[i])->setValueNotifyingHost (values[i]);
    }

    // Hosts deliver parameter changes and restored states with the audio: run a block each time.
    run (first, signals::constant (512, 0.0f), 512);

    juce::MemoryBlock state;
    first.getStateInformation (state);
    second.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    run (second, signals::constant (512, 0.0f), 512);

    // Steps snap 0.3 to the nearest 0.01 dB and 0.825 to the nearest whole percent.
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (PluginLoader::parameter (second, kNames[i])->getValue(), values[i], 1e-4f) << kNames[i];
}

} // namespace hosted

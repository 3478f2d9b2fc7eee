/*
 * Builds a DorviAudioProcessor inside a SandboxHome and drives it as a host would. home is
 * declared first, so it exists before the processor is built and outlives it.
 */
#pragma once

#include "processor/PluginProcessor.h"
#include "support/SandboxHome.h"

#include <memory>
#include <vector>

/** A processor built inside a sandboxed HOME, with helpers to drive it as a host would. */
struct ProcessorRunner
{
    explicit ProcessorRunner (int channels = 2, double rate = 48000.0, bool prepare = true)
    {
        /* Only a count of 1 changes the layout; any other count keeps the processor's default
           buses. */
        if (channels == 1)
            processor->setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } });

        /* With prepare false a test must call prepareToPlay itself before processing. */
        if (prepare)
            processor->prepareToPlay (rate, 512);
    }

    static void set (juce::RangedAudioParameter* parameter, float plainValue)
    {
        /* The plain value is mapped to the 0 to 1 range the host interface expects. */
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    /** A buffer whose every channel holds `samples`. */
    static juce::AudioBuffer<float> buffer (int channels, const std::vector<float>& samples)
    {
        juce::AudioBuffer<float> b (channels, static_cast<int> (samples.size()));
        for (int ch = 0; ch < channels; ++ch)
            b.copyFrom (ch, 0, samples.data(), static_cast<int> (samples.size()));
        return b;
    }

    SandboxHome home;
    std::unique_ptr<DorviAudioProcessor> processor = std::make_unique<DorviAudioProcessor>();
};

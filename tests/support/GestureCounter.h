#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Counts what a host would see of one parameter: gesture begins and ends, value changes. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override
    {
        ++changes;
        changesInsideGesture += open ? 1 : 0;
    }

    void parameterGestureChanged (int, bool starting) override
    {
        (starting ? begins : ends) += 1;
        open = starting;
    }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, changes = 0, changesInsideGesture = 0;
    bool open = false;
};

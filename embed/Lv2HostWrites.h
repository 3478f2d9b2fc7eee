#pragma once

#include "embed/Lv2ParameterPorts.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <lv2/ui/ui.h>

/** The UI side of the parameters' control ports: every change made in DORVI's LV2 window is
    written to the host as that port's new value, inside the host's touch (ui:touch) for as long as
    the gesture lasts, so the host's controls follow, its automation records (Write, Touch, Latch)
    and its session knows the change. Changes the host made itself arrive on the audio thread and
    are not sent back. On opening, a port the host holds at another value than the plug-in (a
    session saved before the ports existed, its values in the state chunk) is set to the plug-in's. */
class Lv2HostWrites : private juce::AudioProcessorParameter::Listener
{
public:
    Lv2HostWrites (const Lv2ParameterPorts& ports, LV2UI_Write_Function write, LV2UI_Controller controller,
                   const LV2UI_Touch* touch);
    ~Lv2HostWrites() override;

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    /** The port of a parameter of ours, or -1. */
    int portOf (int parameterIndex) const noexcept;
    void send (int port) const;

    const Lv2ParameterPorts& ports;
    const LV2UI_Write_Function write;
    const LV2UI_Controller controller;
    const LV2UI_Touch touch;
};

#pragma once

#include "embed/Lv2ParameterPorts.h"

#include <lv2/atom/atom.h>

#include <cstdint>
#include <memory>

class DorviAudioProcessor;
class InlineDisplay;

/** What DORVI's LV2 entry point keeps beside each of JUCE's instances: the parameters' control
    ports, JUCE's event output (to take its patch:Set reports out), and Ardour's inline display when
    the host offered it. */
struct Lv2Instance
{
    Lv2Instance (DorviAudioProcessor& p, std::uint32_t firstPort);
    ~Lv2Instance();

    DorviAudioProcessor& processor;
    Lv2ParameterPorts ports;
    std::unique_ptr<InlineDisplay> display;

    std::uint32_t eventOutputIndex = 0;
    LV2_Atom_Sequence* eventOutput = nullptr;
    std::uint32_t patchSet = 0, atomObject = 0, atomBlank = 0;
};

/** The record of an instance by JUCE's handle (the one the host holds and hands to the UI through
    instance access), or null. */
Lv2Instance* findLv2Instance (const void* handle) noexcept;

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class DorviAudioProcessor;

/** The compact strip REAPER draws inside its own panels: trim knob, trim value, held true peak
    and a level bar. REAPER reaches it through the VST3 edit controller; it lives as long as the
    processor that owns it. */
class DorviEmbed
{
public:
    explicit DorviEmbed (DorviAudioProcessor& processor);
    ~DorviEmbed();

    /** What the VST3 wrapper asks for the REAPER interface. */
    juce::VST3ClientExtensions* extensions() noexcept;

    class Impl;
    std::unique_ptr<Impl> impl;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DorviEmbed)
};

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>

/** Ardour's own engine rendering DORVI headless: `ardour7-lua` (Debian's ardour package) runs
    tests/ardour/render.lua on the dummy backend, one session and one export per process, in a
    home of its own where the built VST3 and LV2 are installed and the VST3 is indexed by
    Ardour's own scanner, with an export preset for 32-bit float WAV and the test signal's Lua
    processor (tests/ardour/dorvi-test-signal.lua). */
class ArdourRender
{
public:
    ArdourRender (const juce::File& vst3Bundle, const juce::File& lv2Bundle, const juce::File& script);
    ~ArdourRender();

    bool ready() const { return failureText.isEmpty(); }
    const juce::String& failure() const { return failureText; }

    /** The export of the session with DORVI in `format` ("LV2", "VST3", or "none" for the
        track without DORVI), its trim automated in steps when `step`; null if Ardour wrote none
        (its export path fails now and then on its own: each render is retried). */
    std::unique_ptr<juce::AudioBuffer<float>> render (const juce::String& format, bool step);

    /** What the last render printed. */
    const juce::String& lastLog() const { return log; }

private:
    juce::File home;
    juce::File script;
    juce::String failureText, log;
    int renders = 0;
};

#pragma once

#include "embed/InlineDisplayInterface.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cstdint>

class DorviAudioProcessor;

/** DORVI's face in Ardour's mixer strip (the LV2 inline display): the strip REAPER shows, with a
    bar per channel and the −1 dBTP mark. The host draws it through render() on its GUI thread;
    after each run the audio thread asks the host for a new picture, only when the picture would
    change and at most about 30 times a second. The two sides share only atomics: the processor's
    meter values and trim, and what the last picture showed. */
class InlineDisplay
{
public:
    InlineDisplay (DorviAudioProcessor& processor, inlinedisplay::QueueDraw host, double sampleRate);

    /** GUI thread: the picture for a strip `width` pixels wide, at most `maxHeight` high. The
        surface and its pixels stay valid until the next call. Null for an empty size. */
    const inlinedisplay::ImageSurface* render (std::uint32_t width, std::uint32_t maxHeight);

    /** Audio thread, after each run of `frames` frames: allocates nothing, locks nothing. */
    void afterRun (std::uint32_t frames) noexcept;

    /** The picture's height for a width: half of it, within what the host allows. */
    static int heightFor (std::uint32_t width, std::uint32_t maxHeight);

    /** The largest picture drawn, whatever the host asks. */
    static constexpr int kMaxWidth = 1024, kMaxHeight = 512;

    /** The picture's width in Ardour's default (wide) strip at its normal scale. Ardour tells a
        display only its width: a wider one (Ardour at 200 % gives twice as much) is drawn at that
        many times the scale, text included. */
    static constexpr float kStripWidthAtNormalScale = 80.0f;

    static constexpr float kRedrawsPerSecond = 30.0f;

    // The GUI thread's clock; tests put their own in.
    double (*clock)() = &juce::Time::getMillisecondCounterHiRes;

private:
    int channels() const;
    void advanceMeter();
    void publishShown (float trim, float maxLinear);

    DorviAudioProcessor& processor;
    const inlinedisplay::QueueDraw host;

    // GUI thread only.
    juce::Image image;
    inlinedisplay::ImageSurface surface {};
    float shownDb[2];
    double lastRenderMs = 0.0;

    // What the last picture showed, for the audio thread to compare with.
    std::atomic<float> shownTrim;
    std::atomic<float> shownMax { -1.0f };
    std::atomic<bool> barsAtRest { false };

    // Audio thread only.
    const std::uint32_t framesPerRedraw;
    std::uint32_t framesSinceRedraw;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InlineDisplay)
};

#pragma once

#include "embed/InlineDisplayInterface.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

/** DORVI's built LV2 loaded through lilv, as Ardour, jalv and Carla load it: the features JUCE's
    LV2 needs (URID map, bounded block length, the maximum block length), Ardour's queue_draw when
    offered, stereo audio in and out, and the trim set with patch:Set messages as a host sets it. */
class LilvDorvi
{
public:
    static constexpr int kMaxBlock = 512;

    /** `integerOptionBytes`: how wide the block lengths are passed, 4 as most hosts do or 8 as
        Audacity does (an atom:Int either way). */
    LilvDorvi (const juce::File& bundle, const juce::String& uri, bool offerQueueDraw, double sampleRate = 48000.0,
               int integerOptionBytes = 4);
    ~LilvDorvi();

    bool loaded() const { return instance != nullptr; }
    const juce::String& failure() const { return failureText; }

    /** What the bundle's data declares. */
    bool declaresExtensionData (const char* uri) const;
    bool declaresOptionalFeature (const char* uri) const;

    /** The instance's answer for the inline display's interface (null if it offers none). */
    const inlinedisplay::Interface* inlineDisplay() const;

    /** Ardour's call; the picture as a JUCE image, or an invalid image if it returned none. */
    juce::Image render (std::uint32_t width, std::uint32_t maxHeight, const inlinedisplay::ImageSurface** raw = nullptr) const;

    /** One run of `frames` (at most kMaxBlock) of a sine of this peak on each channel. */
    void runSine (float leftPeak, float rightPeak, int frames);

    /** What the last run read from an input channel (0 left, 1 right), kMaxBlock samples. */
    const std::vector<float>& input (int channel) const { return audio[channel]; }

    /** What the last run wrote to an output channel (0 left, 1 right), kMaxBlock samples. */
    const std::vector<float>& output (int channel) const { return audio[2 + channel]; }

    /** The trim, sent with the next run as a patch:Set message (as JUCE's own parameters are set). */
    void setTrim (float db) { pendingTrim = db; }

    /** A control input port's value by its symbol ("trim", "invL", ...), as a host's control or
        automation holds it; false if the plug-in has no such port. Unset ports hold their defaults. */
    bool setControl (const char* symbol, float value);

    /** Whether the last run wrote a patch:Set message on the plug-in's event output. */
    bool lastRunReportedAPatchSet();

    /** How often the plug-in asked for a new picture. */
    std::atomic<int> queueDraws { 0 };

private:
    std::uint32_t map (const char* uri);
    void writeInputEvents();

    juce::String failureText;
    void* world = nullptr;
    const void* plugin = nullptr;
    void* instance = nullptr;
    const juce::String pluginUri;

    std::vector<std::string> uris;
    std::vector<float> audio[4];
    std::vector<std::uint64_t> atomIn, atomOut;
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
    std::vector<float> controls; // by port index; only the parameters' control ports are connected
    float pendingTrim = 1000.0f;
    double phase = 0.0;
    const double rate;

    struct Features;
    std::unique_ptr<Features> features;
};

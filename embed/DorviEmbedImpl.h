#pragma once

#include "embed/DorviEmbed.h"
#include "embed/ReaperEmbedInterface.h"

#include <atomic>

struct EmbedLayout;

/** The VST3 extension that answers REAPER's interface ID with the view, and the view's state.
    REAPER calls the view from its own user-interface thread, one call at a time; the view shares
    with the audio thread only the trim parameter and the processor's atomic meter values. */
class DorviEmbed::Impl : public juce::VST3ClientExtensions
{
public:
    Impl (DorviEmbed& owner, DorviAudioProcessor& processor);
    ~Impl() override;

    int32_t queryIEditController (const Steinberg::TUID interfaceId, void** obj) override;

    /** What REAPER holds. Reference counting never deletes: the view lives as long as the
        processor. */
    class Ui : public reaper::IReaperUIEmbedInterface
    {
    public:
        explicit Ui (DorviEmbed& ownerEmbed);
        virtual ~Ui();

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID interfaceId, void** obj) override;
        Steinberg::uint32 PLUGIN_API addRef() override;
        Steinberg::uint32 PLUGIN_API release() override;
        Steinberg::TPtrInt embed_message (int msg, Steinberg::TPtrInt parm2, Steinberg::TPtrInt parm3) override;

        DorviEmbed* const owner;
        std::atomic<int> refCount { 1 };
    };

    DorviAudioProcessor& processor;
    Ui view;
    juce::String lastKey;
    double lastPaintMs = 0.0;
    float shownDb = -100.0f;
    float dragLastY = 0.0f;
    float dragValue = 0.0f;
    bool dragging = false;

    // The clock and the modifier keys REAPER's thread sees; tests put their own in.
    double (*clock)() = &juce::Time::getMillisecondCounterHiRes;
    juce::ModifierKeys (*modifiers)() = &juce::ModifierKeys::getCurrentModifiersRealtime;

    std::intptr_t paint (reaper::Bitmap* bitmap, const reaper::DrawInfo* info);
    std::intptr_t mouse (int msg, const reaper::DrawInfo* info);

private:
    void advanceMeter();
    void setTrim (float db);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Impl)
};

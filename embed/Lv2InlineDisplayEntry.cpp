// The LV2 plug-in's entry point: JUCE's LV2 descriptor (compiled under another name, see
// cmake/Lv2InlineDisplay.cmake) with Ardour's inline display added, and instantiated with the
// host's integer options as JUCE reads them (Lv2OptionWidths). JUCE's instance handle is kept
// as it is, since JUCE's own UI reaches the instance through it; what the display needs per
// instance sits in a table keyed by that handle.

#include "embed/InlineDisplay.h"
#include "embed/InstanceTable.h"
#include "embed/Lv2OptionWidths.h"
#include "processor/PluginProcessor.h"

#include <lv2/core/lv2.h>

#include <atomic>
#include <cstring>
#include <memory>

extern "C" const LV2_Descriptor* dorvi_juce_lv2_descriptor (uint32_t index);

namespace
{
// Far more instances than a session holds; beyond it an instance simply has no display.
InstanceTable<InlineDisplay, 8192> displays;

// Whether the instance created last was given the host's queue_draw. The host asks for the
// interface once an instance exists, without saying which: answered for the instance created last
// on the asking thread, or in the whole process for a thread that created none.
thread_local int offeredOnThisThread = -1;
std::atomic<bool> offeredLast { false };

const LV2_Descriptor& juceDescriptor() { return *dorvi_juce_lv2_descriptor (0); }

const inlinedisplay::QueueDraw* queueDrawFeature (const LV2_Feature* const* features)
{
    for (auto f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, inlinedisplay::kQueueDrawUri) == 0)
            return static_cast<const inlinedisplay::QueueDraw*> ((*f)->data);

    return nullptr;
}

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundle, const LV2_Feature* const* features)
{
    DorviAudioProcessor::takeCreatedOnThisThread();
    const auto& juce = juceDescriptor();
    const Lv2OptionWidths widths (features);
    auto* handle = juce.instantiate (&juce, sampleRate, bundle, widths.features());
    auto* processor = DorviAudioProcessor::takeCreatedOnThisThread();
    const auto* queueDraw = queueDrawFeature (features);

    bool offered = false;
    if (handle != nullptr && processor != nullptr && queueDraw != nullptr && queueDraw->queueDraw != nullptr)
    {
        auto display = std::make_unique<InlineDisplay> (*processor, *queueDraw, sampleRate);
        offered = displays.add (handle, display.get());
        if (offered)
            display.release();
    }

    offeredOnThisThread = offered ? 1 : 0;
    offeredLast.store (offered);
    return handle;
}

void run (LV2_Handle handle, uint32_t frames)
{
    juceDescriptor().run (handle, frames);

    if (auto* display = displays.find (handle))
        display->afterRun (frames);
}

void cleanup (LV2_Handle handle)
{
    delete displays.remove (handle);
    juceDescriptor().cleanup (handle);
}

inlinedisplay::ImageSurface* render (void* handle, uint32_t width, uint32_t maxHeight)
{
    auto* display = displays.find (handle);
    return display != nullptr ? const_cast<inlinedisplay::ImageSurface*> (display->render (width, maxHeight)) : nullptr;
}

const void* extensionData (const char* uri)
{
    static const inlinedisplay::Interface interface {
        &render
    };

    if (std::strcmp (uri, inlinedisplay::kInterfaceUri) == 0)
    {
        const bool offered = offeredOnThisThread >= 0 ? offeredOnThisThread == 1 : offeredLast.load();
        return offered ? &interface : nullptr;
    }

    return juceDescriptor().extension_data (uri);
}
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;

    static const LV2_Descriptor descriptor = [] {
        auto d = juceDescriptor();
        d.instantiate = instantiate;
        d.run = run;
        d.cleanup = cleanup;
        d.extension_data = extensionData;
        return d;
    }();

    return &descriptor;
}

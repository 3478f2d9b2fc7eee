// The LV2 plug-in's entry point: JUCE's LV2 descriptor (compiled under another name, see
// cmake/Lv2Entry.cmake) with what JUCE's lacks:
//
// - the five parameters as control ports after JUCE's own (Lv2ParameterPorts), and JUCE's
//   patch:Set reports of them taken out of its event output;
// - Ardour's inline display;
// - the host's integer options in the width JUCE reads (Lv2OptionWidths).
//
// JUCE's instance handle is kept as it is, since JUCE's own UI reaches the instance through it;
// what we keep per instance sits in a table keyed by that handle.

#include "embed/InlineDisplay.h"
#include "embed/InstanceTable.h"
#include "embed/Lv2Features.h"
#include "embed/Lv2Instance.h"
#include "embed/Lv2OptionWidths.h"
#include "embed/Lv2SequenceFilter.h"
#include "processor/PluginProcessor.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <cstring>
#include <memory>

extern "C" const LV2_Descriptor* dorvi_juce_lv2_descriptor (uint32_t index);

namespace
{
// Far more instances than a session holds; beyond it an instance cannot be created.
InstanceTable<Lv2Instance, 8192> instances;

// Whether the instance created last was given the host's queue_draw. The host asks for the
// interface once an instance exists, without saying which: answered for the instance created last
// on the asking thread, or in the whole process for a thread that created none.
thread_local int offeredOnThisThread = -1;
std::atomic<bool> offeredLast { false };

const LV2_Descriptor& juceDescriptor() { return *dorvi_juce_lv2_descriptor (0); }

std::unique_ptr<Lv2Instance> makeRecord (DorviAudioProcessor& processor, double sampleRate, const LV2_Feature* const* features)
{
    const int ins = processor.getTotalNumInputChannels(), outs = processor.getTotalNumOutputChannels();
    auto record = std::make_unique<Lv2Instance> (processor, lv2ports::firstIndex (ins, outs));
    record->eventOutputIndex = lv2ports::eventOutputIndex (ins, outs);

    // JUCE refuses to instantiate without the URID map, so it is there.
    if (const auto* map = static_cast<const LV2_URID_Map*> (lv2FeatureData (features, LV2_URID__map)))
    {
        record->patchSet = map->map (map->handle, LV2_PATCH__Set);
        record->atomObject = map->map (map->handle, LV2_ATOM__Object);
        record->atomBlank = map->map (map->handle, LV2_ATOM__Blank);
    }

    const auto* queueDraw =
        static_cast<const inlinedisplay::QueueDraw*> (lv2FeatureData (features, inlinedisplay::kQueueDrawUri));
    if (queueDraw != nullptr && queueDraw->queueDraw != nullptr)
        record->display = std::make_unique<InlineDisplay> (processor, *queueDraw, sampleRate);

    return record;
}

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundle, const LV2_Feature* const* features)
{
    DorviAudioProcessor::takeCreatedOnThisThread();
    const auto& juce = juceDescriptor();
    const Lv2OptionWidths widths (features);
    auto* handle = juce.instantiate (&juce, sampleRate, bundle, widths.features());
    auto* processor = DorviAudioProcessor::takeCreatedOnThisThread();

    if (handle == nullptr)
        return nullptr;

    // Without its record the instance would have no parameter ports: a host would see controls
    // that do nothing. Refused instead.
    auto record = processor != nullptr ? makeRecord (*processor, sampleRate, features) : nullptr;

    if (record == nullptr || ! instances.add (handle, record.get()))
    {
        juce.cleanup (handle);
        return nullptr;
    }

    const bool offered = record->display != nullptr;
    record.release();
    offeredOnThisThread = offered ? 1 : 0;
    offeredLast.store (offered);
    return handle;
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    auto* record = instances.find (handle);

    if (record != nullptr && record->ports.connect (port, data))
        return;

    if (record != nullptr && port == record->eventOutputIndex)
        record->eventOutput = static_cast<LV2_Atom_Sequence*> (data);

    juceDescriptor().connect_port (handle, port, data);
}

void run (LV2_Handle handle, uint32_t frames)
{
    auto* record = instances.find (handle);

    if (record != nullptr)
        record->ports.takeHostValues();

    // The host gives an output sequence's capacity as its size; JUCE then writes its own.
    auto* out = record != nullptr ? record->eventOutput : nullptr;
    const auto capacity = out != nullptr ? out->atom.size + static_cast<uint32_t> (sizeof (LV2_Atom)) : 0u;

    juceDescriptor().run (handle, frames);

    if (out != nullptr)
        removeObjectEvents (*out, capacity, record->patchSet, record->atomObject, record->atomBlank);

    if (record != nullptr && record->display != nullptr)
        record->display->afterRun (frames);
}

void cleanup (LV2_Handle handle)
{
    delete instances.remove (handle);
    juceDescriptor().cleanup (handle);
}

inlinedisplay::ImageSurface* render (void* handle, uint32_t width, uint32_t maxHeight)
{
    auto* record = instances.find (handle);
    auto* display = record != nullptr ? record->display.get() : nullptr;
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

Lv2Instance::Lv2Instance (DorviAudioProcessor& p, std::uint32_t firstPort) : processor (p), ports (p, firstPort) {}
Lv2Instance::~Lv2Instance() = default;

Lv2Instance* findLv2Instance (const void* handle) noexcept { return instances.find (handle); }

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;

    static const LV2_Descriptor descriptor = [] {
        auto d = juceDescriptor();
        d.instantiate = instantiate;
        d.connect_port = connectPort;
        d.run = run;
        d.cleanup = cleanup;
        d.extension_data = extensionData;
        return d;
    }();

    return &descriptor;
}

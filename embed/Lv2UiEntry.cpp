// The LV2 UI's entry point: JUCE's (compiled under another name, see cmake/Lv2Entry.cmake), with
// DORVI's window telling the host of every change it makes (Lv2HostWrites). JUCE's UI handle is
// kept as it is: the host hands it back to JUCE's idle and options interfaces.

#include "embed/InstanceTable.h"
#include "embed/Lv2Features.h"
#include "embed/Lv2HostWrites.h"
#include "embed/Lv2Instance.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <memory>

extern "C" const LV2UI_Descriptor* dorvi_juce_lv2ui_descriptor (uint32_t index);

namespace
{
InstanceTable<Lv2HostWrites, 8192> writers;

const LV2UI_Descriptor& juceDescriptor() { return *dorvi_juce_lv2ui_descriptor (0); }

LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath, LV2UI_Write_Function write,
                          LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    const auto& juce = juceDescriptor();
    auto* handle = juce.instantiate (&juce, pluginUri, bundlePath, write, controller, widget, features);
    auto* record = findLv2Instance (lv2FeatureData (features, LV2_INSTANCE_ACCESS_URI));

    if (handle == nullptr || record == nullptr)
        return handle;

    const auto* touch = static_cast<const LV2UI_Touch*> (lv2FeatureData (features, LV2_UI__touch));
    auto writes = std::make_unique<Lv2HostWrites> (record->ports, write, controller, touch);

    if (writers.add (handle, writes.get()))
        writes.release();

    return handle;
}

void cleanup (LV2UI_Handle handle)
{
    delete writers.remove (handle);
    juceDescriptor().cleanup (handle);
}
} // namespace

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;

    static const LV2UI_Descriptor descriptor = [] {
        auto d = juceDescriptor();
        d.instantiate = instantiate;
        d.cleanup = cleanup;
        return d;
    }();

    return &descriptor;
}

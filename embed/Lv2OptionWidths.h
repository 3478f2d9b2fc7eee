#pragma once

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>

#include <cstdint>
#include <vector>

/** The host's features with every integer option in the 4 bytes of an atom:Int. Hosts differ on
    how wide they pass one: Audacity gives its block lengths in 8 bytes, and JUCE's LV2 wrapper
    refuses to instantiate unless the maximum block length is exactly 4. An atom:Int or atom:Bool
    option of 8 bytes is read as the 64-bit value it holds (and limited to the 32-bit range);
    everything else is passed on as the host gave it. For instantiate: lives as long as the call. */
class Lv2OptionWidths
{
public:
    explicit Lv2OptionWidths (const LV2_Feature* const* hostFeatures);

    const LV2_Feature* const* features() const { return list.empty() ? host : list.data(); }

private:
    const LV2_Feature* const* host;
    std::vector<LV2_Options_Option> options;
    std::vector<std::int32_t> values;
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    std::vector<const LV2_Feature*> list;
};

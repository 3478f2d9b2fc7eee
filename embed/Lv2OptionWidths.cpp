/*
 * Builds, for JUCE's instantiate, a copy of the host's feature list whose options feature points
 * at a rewritten options array, where each 8-byte atom:Int or atom:Bool option is narrowed to an
 * int32 held in `values`. When the URID map or the options are missing, or no option is 8 bytes
 * wide, `list` stays empty and features() returns the host's list unchanged.
 */
#include "embed/Lv2OptionWidths.h"

#include "embed/Lv2Features.h"

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
// The host's options array ends at an entry with key 0 and a null value.
bool isEnd (const LV2_Options_Option& o) { return o.key == 0 && o.value == nullptr; }
} // namespace

Lv2OptionWidths::Lv2OptionWidths (const LV2_Feature* const* hostFeatures) : host (hostFeatures)
{
    const auto* map = static_cast<const LV2_URID_Map*> (lv2FeatureData (hostFeatures, LV2_URID__map));
    const auto* given = static_cast<const LV2_Options_Option*> (lv2FeatureData (hostFeatures, LV2_OPTIONS__options));

    if (map == nullptr || given == nullptr)
        return;

    const auto intType = map->map (map->handle, LV2_ATOM__Int);
    const auto boolType = map->map (map->handle, LV2_ATOM__Bool);
    const auto isWideInteger = [&] (const LV2_Options_Option& o) {
        return (o.type == intType || o.type == boolType) && o.size == sizeof (std::int64_t) && o.value != nullptr;
    };

    size_t count = 0, wide = 0;
    for (; ! isEnd (given[count]); ++count)
        wide += isWideInteger (given[count]) ? 1u : 0u;

    if (wide == 0)
        return;

    // Exactly `wide` values are pushed, so push_back never reallocates; each narrowed option
    // points at values.back(), which a reallocation would leave dangling.
    values.reserve (wide); // the options point into it: it must not move
    // The pass runs to i == count so the terminating entry is copied too.
    for (size_t i = 0; i <= count; ++i)
    {
        auto option = given[i];

        if (i < count && isWideInteger (option))
        {
            std::int64_t v = 0;
            std::memcpy (&v, option.value, sizeof v);
            // Out-of-range values are clamped, so 5000000000 becomes 2147483647.
            values.push_back (static_cast<std::int32_t> (std::clamp<std::int64_t> (v, std::numeric_limits<std::int32_t>::min(),
                                                                                   std::numeric_limits<std::int32_t>::max())));
            option.size = sizeof (std::int32_t);
            option.value = &values.back();
        }

        options.push_back (option);
    }

    optionsFeature.data = options.data();
    // Only the options entry is swapped, and the list is null-terminated like the host's.
    for (auto f = hostFeatures; *f != nullptr; ++f)
        list.push_back (std::strcmp ((*f)->URI, LV2_OPTIONS__options) == 0 ? &optionsFeature : *f);
    list.push_back (nullptr);
}

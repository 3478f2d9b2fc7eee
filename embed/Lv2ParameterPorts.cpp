/*
 * Ties each lv2ports parameter to the host's control-port buffer and, once per audio cycle, moves
 * a changed port value into its parameter. `seen` holds the last value read per port, NaN until
 * the first read, and the UI side also reads it through hostValue().
 */
#include "embed/Lv2ParameterPorts.h"

#include "dsp/ExactlyEqual.h"

#include <cmath>
#include <limits>

Lv2ParameterPorts::Lv2ParameterPorts (juce::AudioProcessor& processor, std::uint32_t firstIndex) : first (firstIndex)
{
    const auto& all = processor.getParameters();

    for (int i = 0; i < lv2ports::kCount; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        // Relies on the processor's first kCount parameters being ranged and in kPorts order.
        jassert (p != nullptr && p->getParameterID() == lv2ports::kPorts[i].symbol);
        parameters[i] = p;
        seen[i].store (std::numeric_limits<float>::quiet_NaN());
    }
}

bool Lv2ParameterPorts::connect (std::uint32_t index, void* data) noexcept
{
    if (index < first || index >= first + static_cast<std::uint32_t> (lv2ports::kCount))
        return false;

    ports[index - first] = static_cast<const float*> (data);
    return true;
}

void Lv2ParameterPorts::takeHostValues() noexcept
{
    for (int i = 0; i < lv2ports::kCount; ++i)
    {
        if (ports[i] == nullptr || parameters[i] == nullptr)
            continue;

        const float value = *ports[i];
        const float before = seen[i].load (std::memory_order_relaxed);

        // Non-finite and unchanged values are skipped, so a value set elsewhere stands until the
        // host's value moves.
        if (! std::isfinite (value) || dorvi::exactlyEqual (value, before))
            continue;

        seen[i].store (value, std::memory_order_relaxed);

        auto& p = *parameters[i];

        // A first read equal to the default is recorded but not applied.
        if (std::isnan (before) && dorvi::exactlyEqual (value, p.convertFrom0to1 (p.getDefaultValue())))
            continue;

        // The value is snapped into the parameter's range before normalising, and an unchanged
        // result notifies nobody.
        const auto normalised = p.convertTo0to1 (p.getNormalisableRange().snapToLegalValue (value));

        if (! dorvi::exactlyEqual (normalised, p.getValue()))
            p.setValueNotifyingHost (normalised);
    }
}

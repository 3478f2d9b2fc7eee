#pragma once

#include "embed/Lv2PortTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

/** The plug-in side of the parameters' control ports (lv2ports): what a host writes into a port
    becomes the parameter's value before the processor runs. Only a change is taken, so a window's
    or a restored state's value stands until the host moves its control. The first value read is
    taken only when it is not the port's default: a session saved before the ports existed gives
    them their defaults, and the state chunk restored with it holds the values. */
class Lv2ParameterPorts
{
public:
    Lv2ParameterPorts (juce::AudioProcessor& processor, std::uint32_t firstIndex);

    /** Keeps the host's buffer if the index is one of ours; false otherwise. */
    bool connect (std::uint32_t index, void* data) noexcept;

    /** Audio thread, before the processor runs. */
    void takeHostValues() noexcept;

    std::uint32_t firstIndex() const noexcept { return first; }

    /** The port's value when last read (NaN before the first read). */
    float hostValue (int port) const noexcept { return seen[port].load (std::memory_order_relaxed); }

    /** The parameter behind a port, in the port's own units. */
    juce::RangedAudioParameter& parameter (int port) const noexcept { return *parameters[port]; }

private:
    const std::uint32_t first;
    juce::RangedAudioParameter* parameters[lv2ports::kCount] {};
    const float* ports[lv2ports::kCount] {};
    std::atomic<float> seen[lv2ports::kCount];
};

#pragma once

#include <cstdint>

/** The five parameters as the LV2's control input ports, in the processor's parameter order, after
    JUCE's own ports. Hosts take a plug-in window's changes, its gestures and their automation only
    through control ports: Ardour writes what the window sends to a port into that port's control and
    records it under Write, Touch and Latch; Qtractor turns it into an undoable change that marks the
    session modified. JUCE's LV2 gives its parameters as patch properties, which no host updates from
    the plug-in. Free of JUCE: the build's describing tool writes the ports' data with it. */
namespace lv2ports
{
struct Port
{
    const char* symbol; // the parameter's ID
    bool integer; // whole numbers only
    const char* unit; // a units: name, or null
};

// Names, ranges, defaults and switches are the parameters' own, as JUCE describes them.
inline constexpr Port kPorts[] {
    { "trim", false, "db" },    { "invL", false, nullptr },   { "invR", false, nullptr },
    { "mono", false, nullptr }, { "balance", true, nullptr },
};

inline constexpr int kCount = static_cast<int> (sizeof (kPorts) / sizeof (kPorts[0]));

/** JUCE numbers its ports: the audio inputs, the audio outputs, then its event input, event
    output, latency, free-wheeling and enabled ports. Ours follow. */
constexpr std::uint32_t firstIndex (int audioInputs, int audioOutputs)
{
    return static_cast<std::uint32_t> (audioInputs + audioOutputs + 5);
}

/** JUCE's event output port, where it reports its parameters' changes. */
constexpr std::uint32_t eventOutputIndex (int audioInputs, int audioOutputs)
{
    return static_cast<std::uint32_t> (audioInputs + audioOutputs + 1);
}
} // namespace lv2ports

/*
 * Forwards each parameter change and gesture made on the UI thread to the LV2 host: a change
 * becomes a float write to the parameter's control port, and a gesture becomes a touch start or
 * end on that port. The constructor registers as a listener on every port's parameter, and the
 * destructor removes it. Each callback maps JUCE's parameter index back to a port by a linear
 * search. Port numbers sent to the host are the first port index plus the port's position.
 */
#include "embed/Lv2HostWrites.h"

#include "dsp/ExactlyEqual.h"

#include <cmath>

namespace
{
/** A change made in the window: on the UI thread (JUCE's message thread inside an LV2 UI). */
bool onUiThread()
{
    const auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}
} // namespace

Lv2HostWrites::Lv2HostWrites (const Lv2ParameterPorts& p, LV2UI_Write_Function w, LV2UI_Controller c, const LV2UI_Touch* t)
    : ports (p), write (w), controller (c), touch (t != nullptr ? *t : LV2UI_Touch { nullptr, nullptr })
{
    for (int port = 0; port < lv2ports::kCount; ++port)
    {
        auto& parameter = ports.parameter (port);
        parameter.addListener (this);

        // NaN: the host has not run the plug-in yet, and may still be giving its ports their values.
        const float held = ports.hostValue (port);
        // A port whose last-read host value differs from the parameter's value, in port units, is
        // written so the host takes the plug-in's value; for example, if the host holds 0 and trim
        // is at -3 dB, -3 is sent.
        if (! std::isnan (held) && ! dorvi::exactlyEqual (held, parameter.convertFrom0to1 (parameter.getValue())))
            send (port);
    }
}

Lv2HostWrites::~Lv2HostWrites()
{
    for (int port = 0; port < lv2ports::kCount; ++port)
        ports.parameter (port).removeListener (this);
}

int Lv2HostWrites::portOf (int parameterIndex) const noexcept
{
    for (int port = 0; port < lv2ports::kCount; ++port)
        if (ports.parameter (port).getParameterIndex() == parameterIndex)
            return port;

    // Parameters without a port give -1, and the callbacks ignore them.
    return -1;
}

void Lv2HostWrites::send (int port) const
{
    if (write == nullptr)
        return;

    const auto& parameter = ports.parameter (port);
    const float value = parameter.convertFrom0to1 (parameter.getValue());
    // The value goes in the port's own units, 4 bytes long, with protocol 0, the plain float value
    // of a control port.
    write (controller, ports.firstIndex() + static_cast<std::uint32_t> (port), sizeof (float), 0, &value);
}

void Lv2HostWrites::parameterValueChanged (int parameterIndex, float)
{
    const int port = portOf (parameterIndex);
    // Changes made off the message thread, such as the host's own values taken on the audio
    // thread, are not echoed back.
    if (port >= 0 && onUiThread())
        send (port);
}

void Lv2HostWrites::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    const int port = portOf (parameterIndex);
    if (port >= 0 && touch.touch != nullptr && onUiThread())
        touch.touch (touch.handle, ports.firstIndex() + static_cast<std::uint32_t> (port), gestureIsStarting);
}

#include "editor/HostKeyboard.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xlib.h>

namespace
{
/** A connection of our own, for the two calls: JUCE's is private to its X11 code. X errors (a
    window gone meanwhile) reach the error handler JUCE has installed, which only logs them. */
struct Connection
{
    Connection() : display (XOpenDisplay (nullptr)) {}
    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    Connection (const Connection&) = delete;
    Connection& operator= (const Connection&) = delete;

    Display* display;
};
} // namespace

void HostKeyboard::remember()
{
    Connection c;

    if (c.display == nullptr)
        return;

    Window focused = 0;
    XGetInputFocus (c.display, &focused, &revertTo);
    window = focused;
    noted = true;
}

void HostKeyboard::giveBack()
{
    if (! std::exchange (noted, false))
        return;

    Connection c;

    if (c.display == nullptr)
        return;

    XSetInputFocus (c.display, static_cast<Window> (window), revertTo, CurrentTime);
    XSync (c.display, False);
}

#else

void HostKeyboard::remember() {}
void HostKeyboard::giveBack() {}

#endif

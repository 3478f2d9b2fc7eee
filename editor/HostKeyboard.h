#pragma once

namespace juce
{
class ComponentPeer;
}

/** The keyboard of the window system, for an editor embedded in a host's window: DORVI's value
    box takes it while it is open, then gives it back to the host's window that had it, never to
    a DORVI window (of this instance or another, in this process or another). On systems where a
    click does not move the keyboard between windows this does nothing.

    Xlib is loaded when first needed, as JUCE loads it: nothing of DORVI's links it, so the
    plug-ins and dorvi-render load where no X library is installed. */
class HostKeyboard
{
public:
    /** Marks the editor's own window as DORVI's, so that no instance ever gives the keyboard
        to it. False while the window does not exist yet. */
    static bool markOwnWindow (juce::ComponentPeer* peer);

    /** Notes which window has the keyboard now: if that is a DORVI window (a host may focus it,
        or another instance's box holds the keyboard), the nearest window of the host above it. */
    void remember();

    /** Puts the keyboard on the editor's own window. JUCE asks for it with the time of the window's
        last user event, which the X server ignores once the host's window took the focus later
        (MusE's window around DORVI's does on the click that opens the box), and MusE never passes
        keys down to the window it holds. */
    static void take (juce::ComponentPeer* peer);

    /** Gives the keyboard back to the window noted, then forgets it; nothing if none was noted. */
    void giveBack();

private:
    unsigned long window = 0; // an X window, or PointerRoot / None
    int revertTo = 0;
    bool noted = false;
};

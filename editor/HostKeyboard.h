#pragma once

/** The keyboard of the window system, for an editor embedded in a host's window: DORVI's value
    box takes it while it is open, then gives it back to the window that had it (the host's own,
    in a DAW), never to a control of DORVI's. On systems where a click does not move the keyboard
    between windows this does nothing. */
class HostKeyboard
{
public:
    /** Notes which window has the keyboard now. */
    void remember();

    /** Gives the keyboard back to the window noted, then forgets it; nothing if none was noted. */
    void giveBack();

private:
    unsigned long window = 0; // an X window, or PointerRoot / None
    int revertTo = 0;
    bool noted = false;
};

#include "editor/HostKeyboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

namespace
{
/** The Xlib calls we make, from the library JUCE itself loads (not linked: see the header). */
struct Xlib
{
    template <typename Fn>
    static Fn* find (void* lib, const char* name)
    {
        return lib != nullptr ? reinterpret_cast<Fn*> (dlsym (lib, name)) : nullptr;
    }

    Xlib()
    {
        void* lib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (lib == nullptr)
            lib = dlopen ("libX11.so", RTLD_LAZY | RTLD_LOCAL);

        openDisplay = find<decltype (XOpenDisplay)> (lib, "XOpenDisplay");
        closeDisplay = find<decltype (XCloseDisplay)> (lib, "XCloseDisplay");
        getInputFocus = find<decltype (XGetInputFocus)> (lib, "XGetInputFocus");
        setInputFocus = find<decltype (XSetInputFocus)> (lib, "XSetInputFocus");
        sync = find<decltype (XSync)> (lib, "XSync");
        internAtom = find<decltype (XInternAtom)> (lib, "XInternAtom");
        changeProperty = find<decltype (XChangeProperty)> (lib, "XChangeProperty");
        getWindowProperty = find<decltype (XGetWindowProperty)> (lib, "XGetWindowProperty");
        queryTree = find<decltype (XQueryTree)> (lib, "XQueryTree");
        free = find<decltype (XFree)> (lib, "XFree");
        // The library stays loaded for the life of the process, as JUCE's does.
    }

    bool loaded() const
    {
        return openDisplay && closeDisplay && getInputFocus && setInputFocus && sync && internAtom && changeProperty
               && getWindowProperty && queryTree && free;
    }

    static const Xlib& get()
    {
        static const Xlib instance;
        return instance;
    }

    decltype (XOpenDisplay)* openDisplay = nullptr;
    decltype (XCloseDisplay)* closeDisplay = nullptr;
    decltype (XGetInputFocus)* getInputFocus = nullptr;
    decltype (XSetInputFocus)* setInputFocus = nullptr;
    decltype (XSync)* sync = nullptr;
    decltype (XInternAtom)* internAtom = nullptr;
    decltype (XChangeProperty)* changeProperty = nullptr;
    decltype (XGetWindowProperty)* getWindowProperty = nullptr;
    decltype (XQueryTree)* queryTree = nullptr;
    decltype (XFree)* free = nullptr;
};

/** A connection of our own, for a few calls on the message thread: JUCE's is private to its X11
    code. X errors (a window gone meanwhile) reach the error handler JUCE has installed, which
    only logs them. */
struct Connection
{
    Connection() : x (Xlib::get()), display (x.loaded() ? x.openDisplay (nullptr) : nullptr) {}
    ~Connection()
    {
        if (display != nullptr)
            x.closeDisplay (display);
    }

    Connection (const Connection&) = delete;
    Connection& operator= (const Connection&) = delete;

    /** The property that marks a DORVI editor's window. */
    Atom mark() const { return x.internAtom (display, "_CORVANTHELLE_DORVI_EDITOR", False); }

    bool isMarked (Window w) const
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;

        const bool found =
            x.getWindowProperty (display, w, mark(), 0, 1, False, AnyPropertyType, &type, &format, &items, &after, &data)
                == Success
            && type != None;

        if (data != nullptr)
            x.free (data);

        return found;
    }

    Window parentOf (Window w) const
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int numChildren = 0;

        if (! x.queryTree (display, w, &root, &parent, &children, &numChildren))
            return None;

        if (children != nullptr)
            x.free (children);

        return parent == root ? None : parent;
    }

    const Xlib& x;
    Display* display;
};
} // namespace

bool HostKeyboard::markOwnWindow (juce::ComponentPeer* peer)
{
    if (peer == nullptr || peer->getNativeHandle() == nullptr)
        return false;

    Connection c;

    if (c.display == nullptr)
        return false;

    const unsigned char one = 1;
    const auto w = static_cast<Window> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle()));
    c.x.changeProperty (c.display, w, c.mark(), XA_INTEGER, 8, PropModeReplace, &one, 1);
    c.x.sync (c.display, False);
    return true;
}

void HostKeyboard::remember()
{
    Connection c;

    if (c.display == nullptr)
        return;

    Window focused = 0;
    c.x.getInputFocus (c.display, &focused, &revertTo);

    // A DORVI window never gets the keyboard back (its keys are not selected when the box is
    // closed, so typing would go nowhere): the host's window around it does.
    if (focused != None && focused != PointerRoot)
        while (focused != None && c.isMarked (focused))
            focused = c.parentOf (focused);

    window = focused;
    noted = focused != None;
}

void HostKeyboard::take (juce::ComponentPeer* peer)
{
    if (peer == nullptr || peer->getNativeHandle() == nullptr)
        return;

    Connection c;

    if (c.display == nullptr)
        return;

    const auto w = static_cast<Window> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle()));
    c.x.setInputFocus (c.display, w, RevertToParent, CurrentTime);
    c.x.sync (c.display, False);
}

void HostKeyboard::giveBack()
{
    if (! std::exchange (noted, false))
        return;

    Connection c;

    if (c.display == nullptr)
        return;

    c.x.setInputFocus (c.display, static_cast<Window> (window), revertTo, CurrentTime);
    c.x.sync (c.display, False);
}

#else

bool HostKeyboard::markOwnWindow (juce::ComponentPeer*) { return false; }
void HostKeyboard::take (juce::ComponentPeer*) {}
void HostKeyboard::remember() {}
void HostKeyboard::giveBack() {}

#endif

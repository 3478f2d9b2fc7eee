/*
 * Builds the host side of an X11 editor. It opens its own display connection, creates and maps a
 * top-level window the size of the view, attaches the controller's editor view to it, and tears
 * everything down in reverse order. Any failure in the constructor leaves attached false, which
 * ready() reports. takeKeys drains the keys from the host's event queue, and the view's resize
 * requests come in through resizeView.
 */
#include "support/Vst3EditorHost.h"

#include <X11/Xlib.h>

namespace vst3host
{
namespace
{
    Display* x (void* display) { return static_cast<Display*> (display); }
} // namespace

EditorWindow::EditorWindow (Steinberg::Vst::IEditController& controller)
{
    display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    view = controller.createView (Steinberg::Vst::ViewType::kEditor);
    if (view == nullptr || view->isPlatformTypeSupported (Steinberg::kPlatformTypeX11EmbedWindowID) != Steinberg::kResultTrue)
        return;

    view->setFrame (this);
    Steinberg::ViewRect size {};
    view->getSize (&size);
    width = size.getWidth();
    height = size.getHeight();

    window = XCreateSimpleWindow (x (display), DefaultRootWindow (x (display)), 0, 0, static_cast<unsigned> (width),
                                  static_cast<unsigned> (height), 0, 0, 0);
    XSelectInput (x (display), window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow (x (display), window);
    // Waits for MapNotify so the view is attached to a window the server has already mapped.
    for (XEvent e {}; e.type != MapNotify;)
        XWindowEvent (x (display), window, StructureNotifyMask, &e);

    attached = view->attached (reinterpret_cast<void*> (static_cast<juce::pointer_sized_uint> (window)),
                               Steinberg::kPlatformTypeX11EmbedWindowID)
               == Steinberg::kResultOk;
    XSync (x (display), False);
}

EditorWindow::~EditorWindow()
{
    if (view != nullptr)
    {
        // The view is removed before its frame is cleared and it is released; the X window is
        // destroyed only afterwards.
        if (attached)
            view->removed();
        view->setFrame (nullptr);
        view->release();
    }

    if (display != nullptr)
    {
        if (window != 0)
            XDestroyWindow (x (display), window);
        XCloseDisplay (x (display));
    }
}

void EditorWindow::takeKeyboard()
{
    XSetInputFocus (x (display), window, RevertToParent, CurrentTime);
    XSync (x (display), False);
}

std::vector<unsigned long> EditorWindow::takeKeys()
{
    std::vector<unsigned long> keys;
    // Drains every pending event, not only keys, so the next call sees only what arrived since
    // this one.
    while (XPending (x (display)) > 0)
    {
        XEvent e;
        XNextEvent (x (display), &e);
        // Only keys from the X server itself: GTK hosts (Ardour) ignore keys another client
        // sent with XSendEvent.
        if (e.type == KeyPress && ! e.xkey.send_event)
            keys.push_back (XLookupKeysym (&e.xkey, 0));
    }
    return keys;
}

Steinberg::tresult PLUGIN_API EditorWindow::resizeView (Steinberg::IPlugView* resized, Steinberg::ViewRect* rect)
{
    width = rect->getWidth();
    height = rect->getHeight();
    XResizeWindow (x (display), window, static_cast<unsigned> (width), static_cast<unsigned> (height));
    // The X window is resized first, then the view is told its new size; the view's answer is
    // returned.
    return resized->onSize (rect);
}

Steinberg::tresult PLUGIN_API EditorWindow::queryInterface (const Steinberg::TUID wanted, void** obj)
{
    // The plug-in finds the host's run loop by asking the frame, so that request is handed to the
    // runLoop member.
    if (Steinberg::FUnknownPrivate::iidEqual (wanted, Steinberg::Linux::IRunLoop::iid))
        return runLoop.queryInterface (wanted, obj);

    if (Steinberg::FUnknownPrivate::iidEqual (wanted, Steinberg::IPlugFrame::iid)
        || Steinberg::FUnknownPrivate::iidEqual (wanted, Steinberg::FUnknown::iid))
    {
        *obj = this;
        return Steinberg::kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
}

} // namespace vst3host

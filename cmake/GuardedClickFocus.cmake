# On X11 a click on a JUCE window makes it the active window and gives it the keyboard, whatever
# the component under the pointer wants: XWindowSystem::handleButtonPressEvent calls the peer's
# toFront (true), and so does every component brought to the front on a click (the VST3
# wrapper's own is); toFront (true) calls XSetInputFocus and asks the window manager to activate
# the window. A plug-in's editor is a window embedded in the host's: one click on a knob took
# the keyboard from the host, and the space bar no longer started playback. And while the host
# has the keyboard, X gives a key to the window under the pointer: over the editor, the host's
# keys reached the plug-in, which does not use them.
#
# We compile a copy of juce_gui_basics whose X11 peer, when embedded in another window, comes to
# the front without being made active, and selects keys only while it holds the keyboard, so
# that X gives the keys typed over it to the host's window. A top-level window (the
# standalone application) behaves as before, and a component that asks for the keyboard
# (grabKeyboardFocus: DORVI's open value box) still gets it and its keys. JUCE itself stays
# untouched and out of this repository. A JUCE without this code is compiled as it is.

get_target_property (dorvi_gui_sources juce_gui_basics INTERFACE_SOURCES)
list (FILTER dorvi_gui_sources INCLUDE REGEX "/juce_gui_basics\\.cpp$")
list (GET dorvi_gui_sources 0 dorvi_gui_tu)
get_filename_component (dorvi_gui_dir "${dorvi_gui_tu}" DIRECTORY)

# Each change: the file (JUCE 7's path, JUCE 8's path), the code as JUCE has it, the code we
# compile instead.
set (dorvi_front_activates [=[
    void toFront (bool makeActive) override
    {
        if (makeActive)
        {
            setVisible (true);
            grabFocus();
        }

        XWindowSystem::getInstance()->toFront (windowH, makeActive);
        handleBroughtToFront();
    }]=])

set (dorvi_front_raises [=[
    void toFront (bool makeActive) override
    {
        // Added by the DORVI build: a window embedded in a host's window (a plug-in's editor)
        // is neither made active nor offered to the window manager for activation (which
        // sends _NET_ACTIVE_WINDOW, whatever makeActive says): the host keeps the keyboard,
        // and a window manager asked to activate a window it does not manage may give the
        // keyboard to another top-level window (openbox gave it to the next plug-in window).
        if (parentWindow != 0)
        {
            handleBroughtToFront();
            return;
        }

        if (makeActive)
        {
            setVisible (true);
            grabFocus();
        }

        XWindowSystem::getInstance()->toFront (windowH, makeActive);
        handleBroughtToFront();
    }]=])

# X gives a key to the deepest window under the pointer that selects keys, if that lies inside
# the focused window: over a plug-in's editor, the host's keys would reach the plug-in, which
# does not use them. Passed on with XSendEvent they are lost too: GTK hosts (Ardour) ignore keys
# another client sends. So an embedded window selects keys only while it holds the keyboard;
# otherwise X itself passes them on to the host's window.
set (dorvi_mask_plain [=[
static int getAllEventsMask (bool ignoresMouseClicks)
{
    return NoEventMask | KeyPressMask | KeyReleaseMask
             | EnterWindowMask | LeaveWindowMask | PointerMotionMask | KeymapStateMask
             | ExposureMask | StructureNotifyMask | FocusChangeMask | PropertyChangeMask
             | (ignoresMouseClicks ? 0 : (ButtonPressMask | ButtonReleaseMask));
}]=])

set (dorvi_mask_with_keys "${dorvi_mask_plain}")
string (APPEND dorvi_mask_with_keys [=[


// Added by the DORVI build: a window embedded in a host's window (a plug-in's editor) selects
// keys only while it holds the keyboard, so that X gives the keys typed over it to the host.
static void dorviSelectKeys (::Display* display, LinuxComponentPeer* peer, bool keys)
{
    auto mask = getAllEventsMask (peer->getStyleFlags() & ComponentPeer::windowIgnoresMouseClicks);

    if (! keys)
        mask &= ~(KeyPressMask | KeyReleaseMask);

    X11Symbols::getInstance()->xSelectInput (display, (::Window) peer->getNativeHandle(), mask);
}]=])

set (dorvi_create_plain [=[
    swa.event_mask = getAllEventsMask (styleFlags & ComponentPeer::windowIgnoresMouseClicks);
]=])

set (dorvi_create_without_keys [=[
    swa.event_mask = getAllEventsMask (styleFlags & ComponentPeer::windowIgnoresMouseClicks);

    // Added by the DORVI build: an embedded window starts without keys (see dorviSelectKeys).
    if (parentToAddTo != 0)
        swa.event_mask &= ~(KeyPressMask | KeyReleaseMask);
]=])

set (dorvi_grab_plain [=[
        && atts.map_state == IsViewable
        && ! isFocused (windowH))
    {
        X11Symbols::getInstance()->xSetInputFocus]=])

set (dorvi_grab_with_keys [=[
        && atts.map_state == IsViewable)
    {
        // Added by the DORVI build: an embedded window takes keys whenever a component asks for
        // the keyboard, also when X focus is on it already (a host focused it, or another
        // window gave it the keyboard while its keys were off).
        if (auto* peer = dynamic_cast<LinuxComponentPeer*> (getPeerFor (windowH)); peer != nullptr && peer->getParentWindow() != 0)
            dorviSelectKeys (display, peer, true);

        if (isFocused (windowH))
            return false;

        X11Symbols::getInstance()->xSetInputFocus]=])

set (dorvi_keys_plain [=[
        case KeyPressEventType:     handleKeyPressEvent        (peer, event.xkey);                     break;
        case KeyRelease:            handleKeyReleaseEvent      (peer, event.xkey);                     break;]=])

set (dorvi_focus_out_plain [=[
        case FocusOut:              handleFocusOutEvent        (peer);                                 break;]=])

set (dorvi_keys_guarded [=[
        case KeyPressEventType:
        case KeyRelease:
            // Added by the DORVI build: a key still reaching an embedded window that has lost
            // the keyboard (typed before the focus change was handled) goes on to the nearest
            // window above that takes keys, and the window stops selecting them. A key another
            // client sent is dropped, never sent on: a GTK host's socket passes the keys it gets
            // down to the window it embeds, so sending them back up would bounce them between
            // the two for ever (seen in Ardour with a flood of space-bar releases).
            if (peer->getParentWindow() != 0 && ! isFocused ((::Window) peer->getNativeHandle()))
            {
                XWindowSystemUtilities::ScopedXLock xLock;
                dorviSelectKeys (display, peer, false);

                if (event.xany.send_event)
                    break;

                const long mask = event.xany.type == KeyRelease ? KeyReleaseMask : KeyPressMask;

                for (auto w = peer->getParentWindow(); w != 0 && w != X11Symbols::getInstance()->xRootWindow (display, X11Symbols::getInstance()->xDefaultScreen (display));)
                {
                    XWindowAttributes atts;

                    if (X11Symbols::getInstance()->xGetWindowAttributes (display, w, &atts) && (atts.all_event_masks & mask) != 0)
                    {
                        event.xkey.window = w;
                        X11Symbols::getInstance()->xSendEvent (display, w, False, mask, &event);
                        X11Symbols::getInstance()->xFlush (display);
                        break;
                    }

                    ::Window root = 0, parent = 0, * children = nullptr;
                    unsigned int numChildren = 0;

                    if (! X11Symbols::getInstance()->xQueryTree (display, w, &root, &parent, &children, &numChildren))
                        break;

                    if (children != nullptr)
                        X11Symbols::getInstance()->xFree (children);

                    w = parent;
                }
            }
            else if (event.xany.type == KeyRelease)
            {
                handleKeyReleaseEvent (peer, event.xkey);
            }
            else
            {
                handleKeyPressEvent (peer, event.xkey);
            }
            break;]=])

set (dorvi_focus_out_guarded [=[
        case FocusOut:
            handleFocusOutEvent (peer);

            // Added by the DORVI build: the keyboard has gone elsewhere; so do the keys.
            if (peer->getParentWindow() != 0 && ! isFocused ((::Window) peer->getNativeHandle()))
            {
                XWindowSystemUtilities::ScopedXLock xLock;
                dorviSelectKeys (display, peer, false);
            }
            break;]=])

set (dorvi_guarded_gui_dir "${CMAKE_BINARY_DIR}/juce_gui_basics_guarded")
set (dorvi_guarded_ok TRUE)

# dorvi_guard_file (<paths> <from> <to> [<from> <to> ...]): the first of the paths that exists,
# with the code in each variable <from> replaced by the code in <to> (named, not passed: code
# holds semicolons, which a list would split); all must be found, or the file is left out.
function (dorvi_guard_file paths)
    foreach (candidate IN LISTS paths)
        if (EXISTS "${dorvi_gui_dir}/${candidate}")
            file (READ "${dorvi_gui_dir}/${candidate}" text)
            set (changes ${ARGN})

            while (changes)
                list (POP_FRONT changes from to)
                string (FIND "${text}" "${${from}}" found)

                if (found EQUAL -1)
                    set (dorvi_guarded_ok FALSE PARENT_SCOPE)
                    return()
                endif()

                string (REPLACE "${${from}}" "${${to}}" text "${text}")
            endwhile()

            file (WRITE "${dorvi_guarded_gui_dir}/${candidate}.new" "${text}")
            file (COPY_FILE "${dorvi_guarded_gui_dir}/${candidate}.new" "${dorvi_guarded_gui_dir}/${candidate}" ONLY_IF_DIFFERENT)
            get_filename_component (dir "${dorvi_gui_dir}/${candidate}" DIRECTORY)
            set_property (GLOBAL APPEND PROPERTY DORVI_GUARDED_GUI_DIRS "${dir}")
            set_property (DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${dorvi_gui_dir}/${candidate}")
            return()
        endif()
    endforeach()

    set (dorvi_guarded_ok FALSE PARENT_SCOPE)
endfunction()

dorvi_guard_file ("native/juce_linux_Windowing.cpp;native/juce_Windowing_linux.cpp" dorvi_front_activates dorvi_front_raises)
dorvi_guard_file ("native/x11/juce_linux_XWindowSystem.cpp;native/juce_XWindowSystem_linux.cpp"
                  dorvi_mask_plain dorvi_mask_with_keys
                  dorvi_create_plain dorvi_create_without_keys
                  dorvi_grab_plain dorvi_grab_with_keys
                  dorvi_keys_plain dorvi_keys_guarded
                  dorvi_focus_out_plain dorvi_focus_out_guarded)

if (NOT dorvi_guarded_ok)
    message (WARNING "JUCE's X11 window code has changed; compiling it unmodified. Check the keyboard focus test.")
else()
    file (COPY_FILE "${dorvi_gui_tu}" "${dorvi_guarded_gui_dir}/juce_gui_basics.cpp" ONLY_IF_DIFFERENT)

    # The copies' other includes resolve against the installed module.
    get_target_property (dorvi_all_gui_sources juce_gui_basics INTERFACE_SOURCES)
    list (TRANSFORM dorvi_all_gui_sources REPLACE ".*/juce_gui_basics\\.cpp$" "${dorvi_guarded_gui_dir}/juce_gui_basics.cpp")
    set_property (TARGET juce_gui_basics PROPERTY INTERFACE_SOURCES ${dorvi_all_gui_sources})
    get_property (dorvi_guarded_dirs GLOBAL PROPERTY DORVI_GUARDED_GUI_DIRS)
    target_include_directories (juce_gui_basics INTERFACE "${dorvi_gui_dir}" ${dorvi_guarded_dirs})
endif()

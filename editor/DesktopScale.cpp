/*
 * Turns the X server's Xft.dpi resource into JUCE's global scale factor for the standalone
 * application. fromXResources loads libX11 at run time, reads the resource string of the default
 * display and parses it; applyForStandalone calls it at most once per process, and only when
 * JUCE's primary display reports a scale of 1.
 */
#include "editor/DesktopScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xlib.h>
#include <dlfcn.h>
#endif

namespace desktopscale
{

float fromXResources()
{
#if JUCE_LINUX || JUCE_BSD
    // From the library JUCE itself loads, not linked (as HostKeyboard's calls).
    void* lib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    // Without libX11 the scale is 1, as with no resource at all.
    if (lib == nullptr)
        return 1.0f;

    const auto open = reinterpret_cast<decltype (XOpenDisplay)*> (dlsym (lib, "XOpenDisplay"));
    const auto close = reinterpret_cast<decltype (XCloseDisplay)*> (dlsym (lib, "XCloseDisplay"));
    const auto resources = reinterpret_cast<decltype (XResourceManagerString)*> (dlsym (lib, "XResourceManagerString"));

    juce::String text;
    // A missing symbol or a display that fails to open leaves text empty, so dpi stays 0 and the
    // range check below yields 1.
    if (open != nullptr && close != nullptr && resources != nullptr)
        if (Display* display = open (nullptr))
        {
            text = juce::String::fromUTF8 (resources (display));
            close (display);
        }

    // One "name:\tvalue" a line; the last line naming Xft.dpi counts, as Xlib's database takes it.
    float dpi = 0.0f;
    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.upToFirstOccurrenceOf (":", false, false).trim() == "Xft.dpi")
            dpi = line.fromFirstOccurrenceOf (":", false, false).trim().getFloatValue();

    // For example 144 / 96 = 1.5 and 192 / 96 = 2; 0 or anything above 384 fails the range check.
    const float scale = dpi / 96.0f;
    return scale >= 0.5f && scale <= 4.0f ? scale : 1.0f;
#else
    return 1.0f;
#endif
}

void applyForStandalone()
{
    static bool applied = false;
    // exchange returns the old flag, so only the first call continues; the flag is set even when
    // that call then changes nothing.
    if (std::exchange (applied, true))
        return;

    const auto* main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // With no primary display the X resources are still consulted.
    if (main != nullptr && ! juce::approximatelyEqual (main->scale, 1.0))
        return;

    const float scale = fromXResources();
    if (! juce::approximatelyEqual (scale, 1.0f))
        juce::Desktop::getInstance().setGlobalScaleFactor (scale);
}

} // namespace desktopscale

#pragma once

/** The scale a desktop asks windows to be drawn at, where JUCE does not look for it itself.

    JUCE on X11 takes a display's scale from XSettings, GNOME's whole-number scaling factor or the
    monitor's size, never from `Xft.dpi` in the X resources, where KDE, most other desktops and
    `xrdb` users put it (192 for 200 %, 144 for 150 %). Only the standalone application applies it:
    in a host, the host scales its plug-in windows itself. */
namespace desktopscale
{

/** `Xft.dpi` / 96 from the X server's resources; 1 when it is unset, unreadable or not in 0.5-4. */
float fromXResources();

/** Gives JUCE's windows the X resources' scale once, when JUCE found no scale of its own for the
    main display (so that the two never multiply). */
void applyForStandalone();

} // namespace desktopscale

#pragma once

#include "support/HostProcess.h"
#include "support/JackServer.h"
#include "support/RealWindow.h"

#include <juce_core/juce_core.h>

#include <memory>

/** MusE (Debian's muse package) on a song made for the test: one stereo audio track with DORVI's
    LV2 on it, DORVI's window opened by MusE with the song. MusE runs on a JACK server of its own,
    in a home of its own where the built bundle is installed as a user installs it; it must run on
    a display with a window manager (tools/with-display.sh --window-manager). */
class MuseSession
{
public:
    /** Starts MusE on the song made for the test, or on `song` when given (a song MusE saved). */
    explicit MuseSession (const juce::File& lv2Bundle, const juce::File& song = {});
    ~MuseSession();

    bool started() const { return failureText.isEmpty(); }
    const juce::String& failure() const { return failureText; }

    /** DORVI's editor inside the window MusE opened for it (id 0 if there is none). */
    RealWindow editor() const;

    /** Saves the song with Ctrl+S and returns where it was written (invalid if it was not). */
    juce::File save() const;

    /** The value MusE saved for one of DORVI's parameters ("Trim", "Polarity L"...), NaN if absent. */
    static double savedParameter (const juce::File& song, const juce::String& name);

private:
    bool prepare (const juce::File& lv2Bundle, const juce::File& song);
    bool start();
    RealWindow mainWindow() const;

    juce::File home, songFile;
    juce::String failureText;
    std::unique_ptr<JackServer> jack;
    HostProcess muse;
};

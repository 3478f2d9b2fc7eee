#pragma once

#include "support/HostProcess.h"
#include "support/JackServer.h"
#include "support/RealWindow.h"

#include <juce_core/juce_core.h>

#include <memory>

/** Qtractor (Debian's qtractor package) on a session made for the test: one stereo audio track
    with DORVI's LV2 on it. Qtractor runs on a JACK server of its own (jackd's dummy driver under a
    private name), in a home of its own where the built bundle is installed as a user installs it,
    with the ALSA sequencer it insists on answered by a stand-in (tests/support/
    AlsaSequencerStandIn.c, preloaded); it must run on a display with a window manager
    (tools/with-display.sh --window-manager). */
class QtractorSession
{
public:
    QtractorSession (const juce::File& lv2Bundle, const juce::File& sequencerStandIn);
    ~QtractorSession();

    bool started() const { return failureText.isEmpty(); }
    const juce::String& failure() const { return failureText; }

    RealWindow mainWindow() const;

    /** Whether Qtractor counts the session as changed since it was opened or saved ("[modified]"
        in its title). */
    bool modified() const;

    /** Opens DORVI's window as a user does, with a double-click on DORVI in the track's plug-in
        list, and returns DORVI's editor inside it (id 0 if it did not open). */
    RealWindow openEditor() const;

    /** Saves the session with Ctrl+S and returns its file as Qtractor wrote it (null if it did not). */
    std::unique_ptr<juce::XmlElement> save() const;

    /** The value Qtractor saved for one of DORVI's parameters ("Trim", "Polarity L"...), NaN if absent. */
    static double savedParameter (const juce::XmlElement& session, const juce::String& name);

private:
    bool prepare (const juce::File& lv2Bundle);
    bool start (const juce::File& sequencerStandIn);

    juce::File home, sessionFile;
    juce::String failureText;
    std::unique_ptr<JackServer> jack;
    HostProcess qtractor;
};

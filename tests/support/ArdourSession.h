#pragma once

#include "support/HostProcess.h"
#include "support/RealWindow.h"

#include <juce_core/juce_core.h>

#include <memory>

/** Ardour (Debian's ardour package), the DAW Linux users mix in, running a session made for the
    test: its dummy audio backend playing a swelling sine sweep into a stereo and a mono track
    that hear their inputs, DORVI's LV2 and VST3 on each (each trim's automation lane in Touch),
    and the four plug-in windows open. Ardour runs in a home of its own, where the built bundles
    are installed as a user installs them, on a private display (tools/with-display.sh). Its
    transport is read through its OSC surface. */
class ArdourSession
{
public:
    enum class Format
    {
        lv2,
        vst3
    };

    /** Makes the session and starts Ardour on it; check started() (and failure()) after. */
    ArdourSession (const juce::File& vst3Bundle, const juce::File& lv2Bundle);
    ~ArdourSession();

    bool started() const { return failureText.isEmpty(); }
    const juce::String& failure() const { return failureText; }

    /** Ardour's window for a plug-in: "Stereo: DORVI (by Corvanthelle) [VST3]" and the like. */
    RealWindow pluginWindow (const juce::String& track, Format format) const;

    /** DORVI's own window inside a plug-in window (the JUCE editor Ardour embeds). */
    RealWindow editorIn (const RealWindow& pluginWindow) const;

    /** Ardour's main window. */
    RealWindow mainWindow() const;

    /** Whether the transport moves, asked twice over OSC a little apart. */
    bool rolling() const;

    /** Waits up to `timeoutMs` for the transport to be rolling (or stopped). */
    bool waitUntilRolling (bool wanted, int timeoutMs = 4000) const;

    /** Starts the transport through OSC. */
    void startTransport() const;

    /** Stops the transport through OSC, whatever has it. */
    void stopTransport() const;

    /** Saves the session through OSC and returns its file as Ardour wrote it. */
    std::unique_ptr<juce::XmlElement> savedSession() const;

    /** Runs one of Ardour's menu actions ("Common/show-mixer") through OSC. */
    bool action (const char* name) const;

    /** The per-user settings file of DORVI in Ardour's home. */
    juce::File dorviSettingsFile() const;

private:
    bool prepareHome (const juce::File& vst3Bundle, const juce::File& lv2Bundle);
    bool makeSession();
    bool start();
    bool sendOsc (const char* path, const char* argument = nullptr) const;
    juce::int64 transportSample() const;

    juce::File home, sessionDir;
    juce::String failureText;
    HostProcess ardourProcess;
    int oscSocket = -1;
};

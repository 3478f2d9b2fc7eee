#pragma once

#include "support/HostProcess.h"

#include <juce_core/juce_core.h>

#include <map>

/** Audacity (Debian's audacity package, 3.2) in a home of its own where the built LV2 bundle is
    installed as a user installs it, driven through its scripting module (mod-script-pipe, enabled
    in the configuration written here) on a display with a window manager.

    The first start scans the plug-ins as Audacity does for a new user; a separate scanning process
    then starts a script server of its own and takes the pipes' names from the main one, so the
    scripted runs come after it, each in an Audacity started anew. The pipes' names hold only the
    user id: one Audacity at a time per user. */
class AudacitySession
{
public:
    explicit AudacitySession (const juce::File& lv2Bundle);
    ~AudacitySession();

    bool started() const { return failureText.isEmpty(); }
    const juce::String& failure() const { return failureText; }

    /** DORVI's entry in the plug-in registry the first scan wrote (Valid, Enabled, EffectType...). */
    std::map<juce::String, juce::String> registryEntry() const;

    /** DORVI's settings as Audacity keeps them, by its names for DORVI's ports ("Trim",
        "Polarity_L"...). */
    using Settings = std::map<juce::String, juce::String>;

    /** Imports `input`, applies DORVI to all of it with `settings` (as the effect's dialog leaves
        them) and exports the project to `output` as 32-bit float WAV. Empty if every step
        succeeded, else what went wrong. */
    juce::String render (const Settings& settings, const juce::File& input, const juce::File& output);

private:
    bool prepare (const juce::File& lv2Bundle);
    bool scan();
    void forgetOpenProjects();
    void writeCurrentSettings (const Settings& settings);
    HostProcess launch (const juce::String& logName) const;
    juce::File configFolder() const;

    juce::File home;
    juce::String failureText;
};

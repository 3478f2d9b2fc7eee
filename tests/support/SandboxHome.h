/*
 * Swaps in a fresh HOME and an empty locale for the lifetime of the object. The previous values
 * are saved first; the destructor puts them back, or unsets those that were absent.
 */
#pragma once

#include "processor/GlobalSettings.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <map>
#include <string>

/** A temporary HOME with the locale variables cleared and the language cache forgotten, so
    settings tests neither read nor write the real user's files. Restores everything after. */
class SandboxHome
{
public:
    SandboxHome()
    {
        for (const char* name : { "HOME", "LC_ALL", "LC_MESSAGES", "LANG" })
            if (const char* value = std::getenv (name))
                saved[name] = value;

        /* createTempFile only picks an unused name; createDirectory turns that name into the
           sandbox folder. */
        home = juce::File::createTempFile ("dorvi-home");
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

        for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
            ::unsetenv (name);

        uiLanguageCache.store (-1);
    }

    ~SandboxHome()
    {
        home.deleteRecursively();

        for (const char* name : { "HOME", "LC_ALL", "LC_MESSAGES", "LANG" })
        {
            if (auto it = saved.find (name); it != saved.end())
                ::setenv (name, it->second.c_str(), 1);
            else
                ::unsetenv (name);
        }

        /* Forgotten again so that a language worked out inside the sandbox does not outlive it. */
        uiLanguageCache.store (-1);
    }

    /* Only the four saved names are restored afterwards; any other variable set here stays set. */
    void setLocale (const char* name, const char* value) { ::setenv (name, value, 1); }

    juce::File settingsFile() const { return home.getChildFile ("Corvanthelle").getChildFile ("Dorvi.settings"); }
    const juce::File& dir() const { return home; }

private:
    juce::File home;
    std::map<std::string, std::string> saved;
};

#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>

/** The per-user interface language, shared by every instance in every host.

    Kept in one small settings file with the single key "lang" (1 = English, any other integer
    = Spanish). Read when first asked, and again by refreshUiLanguage when the file changed;
    written only when the user toggles the language.
*/

/** -1 until the language is known, then the integer last read from or written to "lang". */
extern std::atomic<int> uiLanguageCache;

/** A fresh settings object over the per-user file; the caller uses it within one call. */
std::unique_ptr<juce::PropertiesFile> openGlobalSettings();

bool isUiEnglish();
void setUiEnglish (bool english);

/** Reads the settings file again if it changed since this binary last read or wrote it (one
    stat when it has not), so that a switch made elsewhere (the other format's binary in the
    same host keeps a cache of its own, or another host) reaches this one. True when the
    language changed. For the message thread: it may read the disk. */
bool refreshUiLanguage();

/** The system's language code ("es", "en_GB", ...): on macOS the current locale's language
    (hosts started from the Dock have no LANG); elsewhere LC_ALL, LC_MESSAGES, then LANG, the
    first that is set and not empty. */
juce::String systemLanguageCode();

/** The interface language a system language code asks for: Spanish for any code that begins
    with "es" in any case, English for every other code and for none. */
bool isEnglishLanguageCode (const juce::String& code);

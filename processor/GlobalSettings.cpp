#include "processor/GlobalSettings.h"

#include <cstdlib>

std::atomic<int> uiLanguageCache { -1 };

std::unique_ptr<juce::PropertiesFile> openGlobalSettings()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Dorvi";
    options.filenameSuffix = ".settings";
    options.folderName = "Corvanthelle";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = -1; // saved only by setUiEnglish, never by a timer
    options.storageFormat = juce::PropertiesFile::storeAsXML;

    return std::make_unique<juce::PropertiesFile> (options);
}

juce::String systemLanguageCode()
{
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
        if (const char* value = std::getenv (name); value != nullptr && *value != '\0')
            return juce::String::fromUTF8 (value);

    return {};
}

bool isUiEnglish()
{
    if (const int cached = uiLanguageCache.load(); cached >= 0)
        return cached == 1;

    const int systemDefault = systemLanguageCode().startsWithIgnoreCase ("es") ? 0 : 1;
    const int stored = openGlobalSettings()->getIntValue ("lang", systemDefault);

    // Any integer other than 1 means Spanish; keeping a stored negative as-is would read as
    // "not yet known" and send every later call back to the disk.
    const int lang = stored == 1 ? 1 : 0;
    uiLanguageCache.exchange (lang);
    return lang == 1;
}

void setUiEnglish (bool english)
{
    const int lang = english ? 1 : 0;
    uiLanguageCache.exchange (lang);

    auto settings = openGlobalSettings();
    settings->setValue ("lang", juce::var (lang));
    settings->saveIfNeeded();
}

#include "processor/GlobalSettings.h"

#include "processor/XmlTextCheck.h"

#include <cstdlib>
#include <cstring>

#if JUCE_MAC
#include <CoreFoundation/CoreFoundation.h>
#endif

std::atomic<int> uiLanguageCache { -1 };

namespace
{
juce::PropertiesFile::Options settingsOptions()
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
    return options;
}

// The file is read when the first processor is built: text that JUCE's XML reader cannot
// take safely (see isSafeXmlText) would crash or hang every host's plug-in scan. We only
// write XML, so JUCE's binary formats ("PROP", "CROP"), whose reader trusts the counts it
// finds, are damage too. Such a file reads as missing and the next save replaces it.
bool isDamaged (const juce::File& file)
{
    juce::MemoryBlock data;

    if (! file.existsAsFile() || ! file.loadFileAsData (data))
        return false;

    const auto* bytes = static_cast<const char*> (data.getData());

    if (data.getSize() >= 4 && (std::memcmp (bytes, "PROP", 4) == 0 || std::memcmp (bytes, "CROP", 4) == 0))
        return true;

    if (! isSafeXmlText (bytes, static_cast<int> (data.getSize())))
        return true;

    // JUCE turns a value that holds elements back into text while loading, and that writer
    // crashes on an element with children that follows text. We only write values as
    // attributes, so a value holding elements is damage too.
    if (const auto xml = juce::parseXML (data.toString()))
        for (const auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            for (const auto* child : value->getChildIterator())
                if (! child->isTextElement())
                    return true;

    return false;
}
} // namespace

std::unique_ptr<juce::PropertiesFile> openGlobalSettings()
{
    const auto options = settingsOptions();
    const auto file = options.getDefaultFile();

    // A damaged file is never parsed: the settings start empty, on a name not yet taken beside
    // it, and setUiEnglish moves a saved file into place.
    if (isDamaged (file))
        return std::make_unique<juce::PropertiesFile> (file.getNonexistentSibling(), options);

    return std::make_unique<juce::PropertiesFile> (options);
}

juce::String systemLanguageCode()
{
#if JUCE_MAC
    juce::String code;

    if (auto locale = CFLocaleCopyCurrent())
    {
        if (auto value = static_cast<CFStringRef> (CFLocaleGetValue (locale, kCFLocaleLanguageCode)))
            code = juce::String::fromCFString (value);

        CFRelease (locale);
    }

    return code;
#else
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
        if (const char* value = std::getenv (name); value != nullptr && *value != '\0')
            return juce::String::fromUTF8 (value);

    return {};
#endif
}

bool isEnglishLanguageCode (const juce::String& code) { return ! code.startsWithIgnoreCase ("es"); }

bool isUiEnglish()
{
    if (const int cached = uiLanguageCache.load(); cached >= 0)
        return cached == 1;

    const int systemDefault = isEnglishLanguageCode (systemLanguageCode()) ? 1 : 0;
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

    // Saved beside a damaged file: the new one takes its place.
    const auto file = settingsOptions().getDefaultFile();
    if (settings->getFile() != file && settings->getFile().existsAsFile())
        settings->getFile().moveFileTo (file);
}

#include "processor/GlobalSettings.h"

#include "processor/AtomicFileWrite.h"
#include "processor/SettingsText.h"

#include <cstdint>
#include <cstdlib>

#if ! JUCE_WINDOWS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

// The file lies in the user's folder and is read inside every host's plug-in scan, so no XML
// library of JUCE's ever reads it (its loader crashes or hangs on some documents): one bounded
// read of a regular file, and settings_text finds "lang" in it. A FIFO or a device under that
// name would block or never end, so only a regular file is read.
std::optional<std::string> readFileText (const juce::File& file)
{
#if JUCE_WINDOWS
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};
    std::string bytes (settings_text::kMaxBytes, '\0');
    const auto got = in.read (bytes.data(), static_cast<int> (bytes.size()));
    return bytes.substr (0, static_cast<std::size_t> (juce::jmax (0, got)));
#else
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};

    std::optional<std::string> text;
    struct stat info
    {};

    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode))
    {
        // Only the beginning is read: a file of many megabytes costs no more than ours.
        std::string bytes (settings_text::kMaxBytes, '\0');
        std::size_t got = 0;

        while (got < bytes.size())
        {
            const auto n = ::read (fd, bytes.data() + got, bytes.size() - got);
            if (n <= 0)
                break;
            got += static_cast<std::size_t> (n);
        }

        text = bytes.substr (0, got);
    }

    ::close (fd);
    return text;
#endif
}

std::optional<std::string> readStoredLang (const juce::File& file)
{
    if (const auto text = readFileText (file))
        return settings_text::findValue (*text, "lang");

    return {};
}

/** The file's text as JUCE writes a PropertiesFile in XML: a PROPERTIES root with one VALUE
    element per key, its name in "name" and its text in "val". */
std::string settingsDocument (const juce::StringPairArray& properties)
{
    juce::XmlElement document ("PROPERTIES");

    for (int i = 0; i < properties.size(); ++i)
    {
        auto* value = document.createNewChildElement ("VALUE");
        value->setAttribute ("name", properties.getAllKeys()[i]);
        value->setAttribute ("val", properties.getAllValues()[i]);
    }

    return document.toString().toStdString();
}

/** What identifies one version of the settings file: a change of any of these is a new file
    (a save replaces the file, so even two saves within a clock tick differ by inode). */
std::uint64_t fileStamp (const juce::File& file)
{
#if JUCE_WINDOWS
    return static_cast<std::uint64_t> (file.getLastModificationTime().toMilliseconds())
           ^ (static_cast<std::uint64_t> (file.getSize()) << 40);
#else
    struct stat info
    {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return 0;

    std::uint64_t h = 1469598103934665603ull;
    for (const auto part : { static_cast<std::uint64_t> (info.st_ino), static_cast<std::uint64_t> (info.st_dev),
                             static_cast<std::uint64_t> (info.st_size), static_cast<std::uint64_t> (info.st_mtim.tv_sec),
                             static_cast<std::uint64_t> (info.st_mtim.tv_nsec) })
        h = (h ^ part) * 1099511628211ull;
    return h | 1; // never 0, which stands for "no file"
#endif
}

/** The stamp of the file as last read or written by this binary. */
std::atomic<std::uint64_t> knownStamp { 0 };

int readLanguage()
{
    const auto file = settingsOptions().getDefaultFile();
    atomic_file::removeAbandonedTemporaries (file);
    knownStamp.store (fileStamp (file)); // before reading: a change meanwhile is seen next time

    if (const auto stored = readStoredLang (file))
        return settings_text::langTextMeansEnglish (*stored) ? 1 : 0;

    return isEnglishLanguageCode (systemLanguageCode()) ? 1 : 0;
}
} // namespace

std::unique_ptr<juce::PropertiesFile> openGlobalSettings()
{
    const auto options = settingsOptions();
    const auto file = options.getDefaultFile();

    // JUCE's loader never sees the file, nor does JUCE's writer: the settings are made over no
    // file at all (nothing is loaded, and JUCE's own save refuses) and hold what our reader
    // found. Set through the property list itself, the value does not count as a change;
    // setUiEnglish writes a new choice with a save that cannot be cut in half.
    auto settings = std::make_unique<juce::PropertiesFile> (juce::File(), options);

    if (const auto stored = readStoredLang (file))
        settings->getAllProperties().set ("lang", juce::String::fromUTF8 (stored->data(), static_cast<int> (stored->size())));

    return settings;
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

    const int lang = readLanguage();
    uiLanguageCache.exchange (lang);
    return lang == 1;
}

bool refreshUiLanguage()
{
    const auto file = settingsOptions().getDefaultFile();

    if (uiLanguageCache.load() >= 0 && fileStamp (file) == knownStamp.load())
        return false;

    const bool wasEnglish = uiLanguageCache.load() == 1;
    const int lang = readLanguage();
    uiLanguageCache.exchange (lang);
    return (lang == 1) != wasEnglish;
}

void setUiEnglish (bool english)
{
    const int lang = english ? 1 : 0;
    uiLanguageCache.exchange (lang);

    auto settings = openGlobalSettings();
    settings->setValue ("lang", juce::var (lang));

    // Written only when the stored text changes; a failure leaves the choice to this process.
    const auto file = settingsOptions().getDefaultFile();
    if (settings->needsToBeSaved() && atomic_file::replaceContents (file, settingsDocument (settings->getAllProperties())))
        settings->setNeedsToBeSaved (false);

    knownStamp.store (fileStamp (file));
}

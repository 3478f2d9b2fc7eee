#include "support/SandboxHome.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
void writeSettings (const SandboxHome& home, const juce::String& contents)
{
    auto file = home.settingsFile();
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (contents));
}

juce::String langFile (const char* value)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"lang\" val=\"" + juce::String (value)
           + "\"/>\n</PROPERTIES>\n";
}
} // namespace

TEST (GlobalSettings, OnlyCodesBeginningWithEsAskForSpanish)
{
    // clang-format off
    const std::pair<const char*, bool> cases[] {
        { "es", false },    { "ES", false },       { "eS_es", false },  { "es_ES.UTF-8", false }, { "es-419", false },
        { "en", true },     { "en_GB.UTF-8", true }, { "eu_ES", true },  { "pt_BR", true },        { "C", true },
        { "POSIX", true },  { "", true },          { "e", true },       { " es", true },
    };
    // clang-format on

    for (const auto& [code, english] : cases)
        EXPECT_EQ (isEnglishLanguageCode (code), english) << "\"" << code << "\"";
}

// The macOS build asks CoreFoundation instead of the environment.
#if ! JUCE_MAC
TEST (GlobalSettings, SystemLanguageDecidesWhenNothingIsStored)
{
    struct Case
    {
        std::vector<std::pair<const char*, const char*>> env;
        bool english;
    };

    const Case cases[] {
        { {}, true },
        { { { "LANG", "es_ES.UTF-8" } }, false },
        { { { "LANG", "ES" } }, false },
        { { { "LANG", "es" } }, false },
        { { { "LANG", "en_US.UTF-8" } }, true },
        { { { "LANG", "fr_FR.UTF-8" } }, true },
        { { { "LANG", "de_DE" } }, true },
        { { { "LANG", "C" } }, true },
        { { { "LC_ALL", "en_GB.UTF-8" }, { "LANG", "es_ES.UTF-8" } }, true },
        { { { "LC_ALL", "es_AR.UTF-8" }, { "LC_MESSAGES", "en_US" } }, false },
        { { { "LC_MESSAGES", "es_MX.UTF-8" }, { "LANG", "en_US.UTF-8" } }, false },
        { { { "LC_ALL", "" }, { "LANG", "es_ES.UTF-8" } }, false },
    };

    for (const auto& c : cases)
    {
        SandboxHome home;
        juce::String description;
        for (const auto& [name, value] : c.env)
        {
            home.setLocale (name, value);
            description << name << "=" << value << " ";
        }

        EXPECT_EQ (isUiEnglish(), c.english) << description;
        EXPECT_FALSE (home.settingsFile().exists()) << "reading created the file: " << description;
        EXPECT_EQ (home.dir().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}
#endif

TEST (GlobalSettings, StoredValueOverridesTheSystemLanguage)
{
    const std::pair<const char*, bool> cases[] { { "1", true }, { "0", false }, { "2", false }, { "x", false }, { "-3", false } };

    for (const auto& [stored, english] : cases)
    {
        SandboxHome home;
        home.setLocale ("LANG", english ? "es_ES.UTF-8" : "en_US.UTF-8");
        writeSettings (home, langFile (stored));
        const auto before = home.settingsFile().loadFileAsString();

        EXPECT_EQ (isUiEnglish(), english) << "lang=" << stored;
        EXPECT_EQ (isUiEnglish(), english) << "second call, lang=" << stored;
        EXPECT_EQ (home.settingsFile().loadFileAsString(), before) << "reading rewrote the file";
    }
}

TEST (GlobalSettings, ToggleWritesLangAndHoldsForTheProcess)
{
    SandboxHome home;
    home.setLocale ("LANG", "en_US.UTF-8");
    ASSERT_TRUE (isUiEnglish());

    setUiEnglish (! isUiEnglish());

    ASSERT_TRUE (home.settingsFile().existsAsFile());
    const auto xml = juce::parseXML (home.settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
    auto* value = xml->getChildByAttribute ("name", "lang");
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getTagName(), "VALUE");
    EXPECT_EQ (value->getStringAttribute ("val"), "0");

    // The process keeps the choice without going back to the disk.
    home.settingsFile().deleteFile();
    EXPECT_FALSE (isUiEnglish());

    setUiEnglish (true);
    EXPECT_TRUE (isUiEnglish());
    EXPECT_EQ (juce::parseXML (home.settingsFile())->getChildByAttribute ("name", "lang")->getStringAttribute ("val"), "1");
}

TEST (GlobalSettings, MalformedFileIsIgnored)
{
    using namespace std::string_literals;
    const std::string contents[] {
        "not xml at all",
        "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=",
        "",
        "\x01\x02\x03\x04garbage",
        // found by fuzzing: JUCE's XML reader never returned from this
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <RALUE ,am<?xml veF-8\"?>\n val=\"0\"/>"
        "<?xml version=\"1.0\" encod\"laTg\" no",
        // JUCE's binary format, which we never write, with a value count its reader trusts
        "PROP\x00\x00\x00\x80lang\x00"
        "1\x00"s,
        // found by fuzzing: JUCE turns a value that holds elements back into text, and crashes on
        // an element with children that follows text
        "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"lang\"><A>x<B><C/></B></A></VALUE></PROPERTIES>",
    };

    for (const auto& bytes : contents)
    {
        SandboxHome home;
        home.setLocale ("LANG", "es_ES.UTF-8");
        home.settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (home.settingsFile().replaceWithData (bytes.data(), bytes.size()));
        EXPECT_FALSE (isUiEnglish()) << "contents: " << bytes;
    }
}

TEST (GlobalSettings, FileLiesInTheMakersFolderUnderHome)
{
    SandboxHome home;
    EXPECT_EQ (openGlobalSettings()->getFile(), home.settingsFile());
    EXPECT_EQ (home.settingsFile().getFullPathName(), home.dir().getFullPathName() + "/Corvanthelle/Dorvi.settings");
}

TEST (GlobalSettings, FileThatIsNotUtf8ReadsAsMissingAndTheToggleReplacesIt)
{
    SandboxHome home;
    home.setLocale ("LANG", "es_ES.UTF-8");
    writeSettings (home, "");
    ASSERT_TRUE (
        home.settingsFile().replaceWithData ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"lang\" val=\"1\xf5\xf5\"/>", 52));
    const auto damaged = home.settingsFile().loadFileAsString();

    EXPECT_FALSE (isUiEnglish()) << "the system language decides";
    EXPECT_EQ (home.settingsFile().loadFileAsString(), damaged) << "reading never writes";

    setUiEnglish (true);
    const auto xml = juce::parseXML (home.settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByAttribute ("name", "lang")->getStringAttribute ("val"), "1");
    EXPECT_EQ (home.settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1)
        << "nothing left beside it";
}

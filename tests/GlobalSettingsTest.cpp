/*
 * Tests the user interface language setting, which a settings file under the sandboxed home can
 * fix and which otherwise follows the system locale. isUiEnglish caches its answer for the
 * process, setUiEnglish writes the file and the cache, and refreshUiLanguage rereads the file and
 * reports whether the answer changed. The cases require that reading never creates or rewrites the
 * file, and that damaged or hostile contents count as no stored value, so the system language
 * decides. SandboxHome gives each case a fresh home folder and its own locale variables.
 */
#include "processor/PluginProcessor.h"
#include "support/SandboxHome.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

#include <vector>

namespace
{
// A failed ASSERT in this void helper only returns from the helper, so the calling test goes on.
void writeSettings (const SandboxHome& home, const juce::String& contents)
{
    auto file = home.settingsFile();
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (contents));
}

// Builds the layout the toggle itself writes: a PROPERTIES root with one VALUE element named lang
// holding the text in val.
juce::String langFile (const char* value)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"lang\" val=\"" + juce::String (value)
           + "\"/>\n</PROPERTIES>\n";
}
} // namespace

// Spanish means the first two characters are e and s in either case, with nothing before them;
// anything else is English, including the empty code, "e" and a code with a leading space.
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
    // Each case sets only the listed variables. LC_ALL wins over LC_MESSAGES and LC_MESSAGES over
    // LANG, an empty LC_ALL is passed over, and with none set the answer is English.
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
        // Looking up the language must leave the home folder without a settings file and without
        // any entries at all.
        EXPECT_FALSE (home.settingsFile().exists()) << "reading created the file: " << description;
        EXPECT_EQ (home.dir().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}
#endif

TEST (GlobalSettings, StoredValueOverridesTheSystemLanguage)
{
    // Only "1" asks for English; every other text, number or sign asks for Spanish.
    const std::pair<const char*, bool> cases[] { { "1", true }, { "0", false }, { "2", false }, { "x", false }, { "-3", false } };

    for (const auto& [stored, english] : cases)
    {
        SandboxHome home;
        // The system locale is always the opposite of the stored choice, so a correct answer can
        // only come from the file.
        home.setLocale ("LANG", english ? "es_ES.UTF-8" : "en_US.UTF-8");
        writeSettings (home, langFile (stored));
        const auto before = home.settingsFile().loadFileAsString();

        EXPECT_EQ (isUiEnglish(), english) << "lang=" << stored;
        // The second call must give the same answer, from the file or from the cache.
        EXPECT_EQ (isUiEnglish(), english) << "second call, lang=" << stored;
        EXPECT_EQ (home.settingsFile().loadFileAsString(), before) << "reading rewrote the file";
    }
}

// Switching away from English writes val "0" in the layout that langFile builds.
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
    // Switching back writes "1" over a file that had been deleted.
    EXPECT_EQ (juce::parseXML (home.settingsFile())->getChildByAttribute ("name", "lang")->getStringAttribute ("val"), "1");
}

// Each content, under a Spanish system language, has to read as no stored value.
TEST (GlobalSettings, MalformedFileIsIgnored)
{
    using namespace std::string_literals;
    // The string_literals suffix on two entries keeps their embedded NUL bytes, which a plain
    // literal would cut off at the first one.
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
        // Writing raw bytes with an explicit size puts every byte, NULs included, into the file.
        ASSERT_TRUE (home.settingsFile().replaceWithData (bytes.data(), bytes.size()));
        EXPECT_FALSE (isUiEnglish()) << "contents: " << bytes;
    }
}

// The file sits in a folder of its own under home, and saving leaves no other file directly in
// home and nothing beside the file in its folder.
TEST (GlobalSettings, FileLiesInTheMakersFolderUnderHome)
{
    SandboxHome home;
    EXPECT_EQ (home.settingsFile().getFullPathName(), home.dir().getFullPathName() + "/Corvanthelle/Dorvi.settings");

    setUiEnglish (false);
    EXPECT_TRUE (home.settingsFile().existsAsFile());
    EXPECT_EQ (home.dir().getNumberOfChildFiles (juce::File::findFiles, "*"), 0);
    EXPECT_EQ (home.settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "nothing left beside it";
}

// The first write only creates the folder; the raw bytes then put invalid UTF-8 inside lang's
// value, which makes the whole file read as missing.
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

    // The toggle replaces the damaged file with a readable one and leaves exactly one file in the
    // folder.
    setUiEnglish (true);
    const auto xml = juce::parseXML (home.settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByAttribute ("name", "lang")->getStringAttribute ("val"), "1");
    EXPECT_EQ (home.settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1)
        << "nothing left beside it";
}

// Everything a file in the user's folder can hold, read the way a host's scan reads it: none
// crashes, hangs, reads another file or hides a readable "lang".
TEST (GlobalSettings, NoContentOfTheFileHarmsTheHostOrHidesLang)
{
    using namespace std::string_literals;
    // The layout a readable English choice has, spliced into most of the cases below.
    const std::string lang1 = "<VALUE name=\"lang\" val=\"1\"/>";
    // A lang value that holds nested elements instead of text.
    const std::string nested = "<VALUE name=\"lang\"><A>x<B><C/></B></A></VALUE>";
    // 300,000 unclosed opening tags, to check that nesting depth cannot exhaust the stack.
    std::string deepNesting;
    for (int i = 0; i < 300000; ++i)
        deepNesting += "<A>";

    // The cases show the rules: only a VALUE that is a direct child of a PROPERTIES root counts,
    // the last lang wins, entities are not expanded, and a value counts as English when it reads
    // as the integer 1 after leading spaces and zeros, with any trailing text ignored. Damage
    // after a readable lang does not hide it, while damage inside lang's value makes the file read
    // as missing.
    struct Case
    {
        const char* what;
        std::string contents;
        bool english; // with a Spanish system language
    };

    // clang-format off
    const Case cases[] {
        { "found by a host: a byte-order mark before a value that holds elements",
          "\xef\xbb\xbf<?xml version=\"1.0\"?><PROPERTIES>" + nested + "</PROPERTIES>", false },
        { "a byte-order mark before a readable lang", "\xef\xbb\xbf<PROPERTIES>" + lang1 + "</PROPERTIES>", true },
        { "a DOCTYPE whose entity expands to elements",
          "<?xml version=\"1.0\"?><!DOCTYPE PROPERTIES SYSTEM \"d.dtd\" [<!ENTITY e \"<A>x<B><C/></B></A>\">]>"
          "<PROPERTIES><VALUE name=\"lang\">&e;</VALUE></PROPERTIES>", false },
        { "a DOCTYPE with '>' and brackets inside its subset, then a readable lang",
          "<!DOCTYPE PROPERTIES [<!-- ] > --><!ENTITY e \"]>\">]><PROPERTIES>" + lang1 + "</PROPERTIES>", true },
        { "a lang whose value is an internal entity", "<!DOCTYPE PROPERTIES [<!ENTITY one \"1\">]><PROPERTIES><VALUE name=\"lang\" val=\"&one;\"/></PROPERTIES>", false },
        { "a billion laughs",
          "<!DOCTYPE PROPERTIES [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
          "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
          "<PROPERTIES><VALUE name=\"x\" val=\"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"/>" + lang1 + "</PROPERTIES>", true },
        { "an unrelated value that holds elements beside a readable lang",
          "<PROPERTIES><VALUE name=\"other\"><X/></VALUE>" + lang1 + "</PROPERTIES>", true },
        { "300,000 nested elements", "<PROPERTIES>" + deepNesting, false },
        { "300,000 nested elements after a readable lang", "<PROPERTIES>" + lang1 + deepNesting, true },
        { "many megabytes after a readable lang", "<PROPERTIES>" + lang1 + "<VALUE name=\"x\" val=\"" + std::string (5 << 20, 'x') + "\"/></PROPERTIES>", true },
        { "NUL bytes around a readable lang", "<PROPERTIES>\0\0"s + lang1 + "\0</PROPERTIES>\0"s, true },
        { "a NUL byte inside lang's value", "<PROPERTIES><VALUE name=\"lang\" val=\"1\0\"/></PROPERTIES>"s, false },
        { "invalid UTF-8 beside a readable lang", "<PROPERTIES><VALUE name=\"x\" val=\"\xf5\xf5\xc0\"/>" + lang1 + "</PROPERTIES>", true },
        { "invalid UTF-8 inside lang's value", "<PROPERTIES><VALUE name=\"lang\" val=\"1\xf5\"/></PROPERTIES>", false },
        { "a numeric reference", "<PROPERTIES><VALUE name=\"lang\" val=\"&#49;\"/></PROPERTIES>", true },
        { "the last of two langs counts", "<PROPERTIES>" + lang1 + "<VALUE name=\"lang\" val=\"0\"/></PROPERTIES>", false },
        { "a lang outside the root", lang1 + "<PROPERTIES/>", false },
        { "a lang nested one level too deep", "<PROPERTIES><X>" + lang1 + "</X></PROPERTIES>", false },
        { "another root", "<SETTINGS>" + lang1 + "</SETTINGS>", false },
        { "broken markup after a readable lang", "<PROPERTIES>" + lang1 + "<VALUE name=\"x\" val=\"<", true },
        { "a lang past the end of the root", "<PROPERTIES></PROPERTIES>" + lang1, false },
        { "a huge integer", "<PROPERTIES><VALUE name=\"lang\" val=\"4294967297\"/></PROPERTIES>", false },
        { "the lowest integer", "<PROPERTIES><VALUE name=\"lang\" val=\"-2147483648\"/></PROPERTIES>", false },
        { "leading zeros and text after the number", "<PROPERTIES><VALUE name=\"lang\" val=\" 001x\"/></PROPERTIES>", true },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SandboxHome home;
        home.setLocale ("LANG", "es_ES.UTF-8");
        home.settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (home.settingsFile().replaceWithData (c.contents.data(), c.contents.size()));

        EXPECT_EQ (isUiEnglish(), c.english) << c.what;

        // A processor (what a host's scan builds) is named from it.
        uiLanguageCache.store (-1);
        DorviAudioProcessor processor;
        // Parameter 1 is named in the chosen language, so a wrong reading shows in what a host's
        // scan lists.
        EXPECT_EQ (processor.getParameters()[1]->getName (64), c.english ? "Polarity L" : "Polaridad L") << c.what;
    }
}

// The entity's target file holds "1", so an answer of English would mean the reader opened another
// file.
TEST (GlobalSettings, AnEntityNeverReadsAnotherFile)
{
    SandboxHome home;
    home.setLocale ("LANG", "es_ES.UTF-8");
    const auto other = home.dir().getChildFile ("one.txt");
    ASSERT_TRUE (other.replaceWithText ("1"));
    writeSettings (home, "<?xml version=\"1.0\"?><!DOCTYPE PROPERTIES [<!ENTITY one SYSTEM \"" + other.getFullPathName()
                             + "\">]><PROPERTIES><VALUE name=\"lang\" val=\"&one;\"/></PROPERTIES>");

    EXPECT_FALSE (isUiEnglish());
}

#if ! JUCE_WINDOWS
// Opening a FIFO for reading blocks until some writer opens it, so the reader has to avoid
// blocking and then treat the FIFO as no stored value.
TEST (GlobalSettings, AFifoUnderTheFilesNameNeitherBlocksNorCounts)
{
    SandboxHome home;
    home.setLocale ("LANG", "es_ES.UTF-8");
    home.settingsFile().getParentDirectory().createDirectory();
    ASSERT_EQ (::mkfifo (home.settingsFile().getFullPathName().toRawUTF8(), 0600), 0);

    EXPECT_FALSE (isUiEnglish()); // a blocking read would never return here
}
#endif

// The other format's binary in the same host (or another host) keeps a cache of its own: the
// file is what they share.
TEST (GlobalSettings, AChangeOfTheFileIsSeenWhenLookedFor)
{
    // refreshUiLanguage returns whether the answer changed, and isUiEnglish keeps the cached
    // answer until a refresh.
    SandboxHome home;
    home.setLocale ("LANG", "en_US.UTF-8");
    ASSERT_TRUE (isUiEnglish());
    EXPECT_FALSE (refreshUiLanguage()) << "no file, nothing changed";

    writeSettings (home, langFile ("0"));
    EXPECT_TRUE (isUiEnglish()) << "the cache holds until looked for";
    EXPECT_TRUE (refreshUiLanguage());
    EXPECT_FALSE (isUiEnglish());
    EXPECT_FALSE (refreshUiLanguage()) << "unchanged since read";

    // Rewritten with the same size at once, as another binary's save does.
    writeSettings (home, langFile ("1"));
    EXPECT_TRUE (refreshUiLanguage());
    EXPECT_TRUE (isUiEnglish());

    // Our own save is no news.
    setUiEnglish (false);
    EXPECT_FALSE (refreshUiLanguage());
    EXPECT_FALSE (isUiEnglish());

    // Deleting the file is a change too: the Spanish stored choice goes and the English system
    // language decides again.
    home.settingsFile().deleteFile();
    EXPECT_TRUE (refreshUiLanguage()) << "gone: the system language decides again";
    EXPECT_TRUE (isUiEnglish());
}

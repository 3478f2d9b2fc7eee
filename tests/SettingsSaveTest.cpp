// The settings file as several DORVI processes and a killed one leave it: real processes
// (dorvi-settings-switcher) running DORVI's own settings code on one sandboxed HOME.

#include "processor/SettingsText.h"
#include "support/SandboxHome.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
// Path to the dorvi-settings-switcher helper, set at build time; SetUp fails every test early if
// that executable is missing.
const juce::String kSwitcher (DORVI_SETTINGS_SWITCHER);

// Builds a complete settings file holding only the lang value; the tests treat "1" as English and
// "0" as the other choice, as the check against nextProcessIsEnglish shows.
juce::String langFile (const char* value)
{
    return juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"lang\" val=\"") + value
           + "\"/>\n</PROPERTIES>\n";
}

/** "0" or "1" when the file is there and complete; what went wrong otherwise. */
std::string storedLang (const juce::File& file)
{
    // The results "missing", "empty" and "unreadable: …" tell a lost file, a truncated one and a
    // half-written one apart; for the last, the failure message includes the raw text.
    juce::MemoryBlock bytes;
    if (! file.existsAsFile())
        return "missing";
    if (! file.loadFileAsData (bytes) || bytes.getSize() == 0)
        return "empty";
    // findValue may return any stored string, so callers still check that the result is exactly
    // "0" or "1".
    const auto lang =
        settings_text::findValue (std::string_view (static_cast<const char*> (bytes.getData()), bytes.getSize()), "lang");
    return lang ? *lang : "unreadable: " + bytes.toString().toStdString();
}

/** Every name in the folder, hidden ones too, sorted and joined: what a user would find there. */
std::string namesIn (const juce::File& folder)
{
    juce::StringArray names;
    // Leftover temporary files such as ".Dorvi.settings.*.tmp" appear in this listing, which is
    // why the tests expect exactly "Dorvi.settings".
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    names.sort (false);
    return names.joinIntoString (", ").toStdString();
}

// Runs the switcher helper as a separate real process, started as soon as it is constructed.
struct Switcher
{
    explicit Switcher (const juce::StringArray& arguments)
    {
        juce::StringArray command { kSwitcher };
        command.addArray (arguments);
        // Stream flags of 0 mean the helper's output is not captured; started stays false if the
        // launch fails, and every test asserts it.
        started = process.start (command, 0);
    }

    bool started = false;
    juce::ChildProcess process;
};
} // namespace

class SettingsSave : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (juce::File (kSwitcher).existsAsFile()) << kSwitcher;
        // The locale is fixed in the sandbox so the language read when no file decides does not
        // depend on the machine running the tests.
        home.setLocale ("LANG", "en_US.UTF-8");
        ASSERT_TRUE (folder().createDirectory());
    }

    juce::File folder() const { return home.settingsFile().getParentDirectory(); }

    /** What a new process's first look at the settings does (it clears what killed writers left). */
    bool nextProcessIsEnglish()
    {
        // Storing -1 drops the cached answer, so isUiEnglish goes back to the file as a freshly
        // started process would.
        uiLanguageCache.store (-1);
        return isUiEnglish();
    }

    SandboxHome home;
};

TEST_F (SettingsSave, TwoProcessesSwitchingAtOnceLeaveOneWholeChoice)
{
    // A start signal: both switchers are given this path and begin toggling only once it exists,
    // so their saves overlap.
    const auto go = home.dir().getChildFile ("go");

    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE (round);
        // Alternating the starting value means a round that ends unchanged is not always the same
        // state.
        ASSERT_TRUE (home.settingsFile().replaceWithText (langFile (round % 2 == 0 ? "1" : "0")));
        go.deleteFile();

        Switcher english ({ "toggle", "20", go.getFullPathName() }), spanish ({ "toggle", "20", go.getFullPathName() });
        ASSERT_TRUE (english.started && spanish.started);
        std::this_thread::sleep_for (std::chrono::milliseconds (20)); // both waiting at the start line
        ASSERT_TRUE (go.create());
        // The wait results are not checked; the outcome is judged only by what is left on disk.
        english.process.waitForProcessToFinish (10000);
        spanish.process.waitForProcessToFinish (10000);

        const auto lang = storedLang (home.settingsFile());
        EXPECT_TRUE (lang == "0" || lang == "1") << lang;
        EXPECT_EQ (namesIn (folder()), "Dorvi.settings");
    }
}

TEST_F (SettingsSave, AReaderAlwaysFindsAWholeFileWhileTwoProcessesSwitch)
{
    ASSERT_TRUE (home.settingsFile().replaceWithText (langFile ("1")));
    Switcher first ({ "toggle", "400" }), second ({ "toggle", "400" });
    ASSERT_TRUE (first.started && second.started);

    int reads = 0;
    // Polls as fast as it can while either writer runs; a single read that finds the file missing,
    // empty or partial fails at once.
    while (first.process.isRunning() || second.process.isRunning())
    {
        const auto lang = storedLang (home.settingsFile());
        ASSERT_TRUE (lang == "0" || lang == "1") << "after " << reads << " reads: " << lang;
        ++reads;
    }

    EXPECT_GT (reads, 0);
    EXPECT_EQ (namesIn (folder()), "Dorvi.settings");
}

TEST_F (SettingsSave, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewChoice)
{
    ASSERT_TRUE (home.settingsFile().replaceWithText (langFile ("1")));
    std::mt19937 rng (7);

    for (int kill = 0; kill < 30; ++kill)
    {
        SCOPED_TRACE (kill);
        // Saves replace the file rather than rewriting it in place, so the identifier changes
        // after the first save; the loop waits for that, or for 10 seconds.
        const auto inode = home.settingsFile().getFileIdentifier();
        Switcher switcher ({ "toggle", "0" });
        ASSERT_TRUE (switcher.started);

        // Killed only once it is switching: after its first save, a few milliseconds into the loop.
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        while (home.settingsFile().getFileIdentifier() == inode && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();
        // A seeded random delay of 0 to 20 ms spreads the kill points across the save cycle while
        // keeping the runs repeatable.
        std::this_thread::sleep_for (std::chrono::microseconds (rng() % 20000));
        ASSERT_TRUE (switcher.process.kill());
        switcher.process.waitForProcessToFinish (10000);

        const auto lang = storedLang (home.settingsFile());
        ASSERT_TRUE (lang == "0" || lang == "1") << lang;

        // Nothing but the file once the next DORVI looks, however the writer was cut.
        EXPECT_EQ (nextProcessIsEnglish(), lang == "1");
        EXPECT_EQ (namesIn (folder()), "Dorvi.settings");
    }
}

TEST_F (SettingsSave, AWriterKilledAtTheRenameLeavesTheOldChoice)
{
    ASSERT_TRUE (home.settingsFile().replaceWithText (langFile ("1")));

    // In this mode the helper finishes writing its new file and then dies just before the rename,
    // so the old file must still hold "1".
    Switcher switcher ({ "die-at-rename", "es" });
    ASSERT_TRUE (switcher.started);
    ASSERT_TRUE (switcher.process.waitForProcessToFinish (10000));

    EXPECT_EQ (storedLang (home.settingsFile()), "1");
    // Its finished new file, under its own name: the next DORVI to look removes it.
    const juce::String left (namesIn (folder()));
    EXPECT_TRUE (left.matchesWildcard (".Dorvi.settings.*.tmp, Dorvi.settings", false)) << left;

    EXPECT_TRUE (nextProcessIsEnglish());
    EXPECT_EQ (namesIn (folder()), "Dorvi.settings");
}

TEST_F (SettingsSave, ALinkedFileIsWrittenThroughItsLink)
{
    // Dotfile managers keep the file elsewhere and link it into place.
    struct Case
    {
        const char* what;
        const char* linkText; // relative to the settings folder, or absolute when it starts with HOME
        bool targetExists;
    };
    const Case cases[] {
        { "an absolute link", "HOME/dotfiles/dorvi.xml", true },
        { "a relative link", "../dotfiles/dorvi.xml", true },
        { "a link to a file not made yet", "HOME/dotfiles/dorvi.xml", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto dotfiles = home.dir().getChildFile ("dotfiles");
        dotfiles.deleteRecursively();
        ASSERT_TRUE (dotfiles.createDirectory());
        const auto target = dotfiles.getChildFile ("dorvi.xml");
        if (c.targetExists)
        {
            ASSERT_TRUE (target.replaceWithText (langFile ("1")));
        }

        home.settingsFile().deleteFile();
        // Absolute links have HOME replaced with the sandbox path; relative ones resolve from the
        // settings folder, so "../dotfiles" points beside it.
        const auto linkText = juce::String (c.linkText).replace ("HOME", home.dir().getFullPathName());
        ASSERT_EQ (::symlink (linkText.toRawUTF8(), home.settingsFile().getFullPathName().toRawUTF8()), 0);

        uiLanguageCache.store (-1);
        // Saving through the link must write the target, including one not yet created, and leave
        // the link as a link with no temporary file in either folder.
        setUiEnglish (false);

        EXPECT_TRUE (home.settingsFile().isSymbolicLink());
        EXPECT_EQ (home.settingsFile().getLinkedTarget(), target);
        EXPECT_EQ (storedLang (target), "0");
        EXPECT_EQ (namesIn (dotfiles), "dorvi.xml");
        EXPECT_EQ (namesIn (folder()), "Dorvi.settings");
        EXPECT_FALSE (nextProcessIsEnglish());
    }
}

TEST_F (SettingsSave, ADirectoryAtThePathTakesNothingAndTheChoiceHoldsForTheProcess)
{
    ASSERT_TRUE (home.settingsFile().createDirectory());
    ASSERT_TRUE (isUiEnglish());

    // Three toggles from English end on the other choice: saves fail against the directory, but
    // the choice still holds in memory.
    for (int i = 0; i < 3; ++i)
        setUiEnglish (! isUiEnglish());

    EXPECT_FALSE (isUiEnglish());
    EXPECT_TRUE (home.settingsFile().isDirectory());
    // The directory stays empty, so nothing was written into it.
    EXPECT_EQ (home.settingsFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (namesIn (folder()), "Dorvi.settings");
}

TEST_F (SettingsSave, TheFileKeepsItsPermissions)
{
    ASSERT_TRUE (home.settingsFile().replaceWithText (langFile ("1")));
    // Because a save replaces the file, its mode must be carried over explicitly; 0600 differs
    // from a usual default.
    ASSERT_EQ (::chmod (home.settingsFile().getFullPathName().toRawUTF8(), 0600), 0);

    setUiEnglish (false);

    struct stat info
    {};
    ASSERT_EQ (::stat (home.settingsFile().getFullPathName().toRawUTF8(), &info), 0);
    // The 07777 mask keeps the permission and special bits and drops the file-type bits from
    // st_mode.
    EXPECT_EQ (info.st_mode & 07777, 0600u);
    EXPECT_EQ (storedLang (home.settingsFile()), "0");
}

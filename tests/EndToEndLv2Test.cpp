#include "support/HostedPluginChecks.h"
#include "support/LilvDorvi.h"
#include "support/RunCommand.h"
#include "support/SandboxHome.h"

#include <cmath>
#include <functional>

namespace
{
class EndToEndLv2 : public testing::Test
{
protected:
    void SetUp() override
    {
        home.setLocale ("LANG", "en_US.UTF-8");

        // Installed as a user installs it: the host finds it in ~/.lv2 on its first scan.
        const auto installed = home.dir().getChildFile (".lv2").getChildFile ("DORVI.lv2");
        ASSERT_TRUE (installed.getParentDirectory().createDirectory());
        ASSERT_TRUE (juce::File (DORVI_LV2_BUNDLE).createSymbolicLink (installed, true));

        format = std::make_unique<juce::LV2PluginFormat>();
        instance = PluginLoader::load (*format, DORVI_LV2_URI, &description);
        ASSERT_NE (instance, nullptr) << "could not instantiate " << DORVI_LV2_URI << " from " << DORVI_LV2_BUNDLE;
    }

    // The sandbox comes first: the format scans the default folders under HOME when created.
    SandboxHome home;
    std::unique_ptr<juce::LV2PluginFormat> format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
} // namespace

TEST_F (EndToEndLv2, HostSeesTheIdentity)
{
    EXPECT_EQ (description.name, "DORVI");
    EXPECT_EQ (description.manufacturerName, "Corvanthelle");
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_FALSE (instance->acceptsMidi());
}

TEST_F (EndToEndLv2, HostSeesFiveParametersAndTheWrappersBypass)
{
    // LV2 parameters carry no index; the host lists them in an order of its own.
    hosted::expectFiveParametersAndTheWrappersBypass (*instance);
}

TEST_F (EndToEndLv2, NeutralSettingsPassAudioBitExact) { hosted::expectNeutralIsBitExact (*instance); }

TEST_F (EndToEndLv2, TrimAppliesExactlyAfterTheFade) { hosted::expectTrimAfterTheFade (*instance); }

TEST_F (EndToEndLv2, SavedStateRestoresIntoASecondInstance)
{
    auto second = PluginLoader::load (*format, DORVI_LV2_URI);
    ASSERT_NE (second, nullptr);
    hosted::expectStateRestoresIntoASecondInstance (*instance, *second);
}

namespace
{
/** lv2info's description of the built bundle: lilv is what LV2 hosts (jalv, Ardour, Carla,
    Qtractor) read it with. */
CommandResult lv2infoOfTheBuiltBundle()
{
    const auto lv2info = juce::File ("/usr/bin/lv2info");
    if (! lv2info.existsAsFile())
        return { -1, {}, "lv2info (lilv-utils) is needed" };

    const juce::String previous = std::getenv ("LV2_PATH") != nullptr ? std::getenv ("LV2_PATH") : "";
    ::setenv ("LV2_PATH", juce::File (DORVI_LV2_BUNDLE).getParentDirectory().getFullPathName().toRawUTF8(), 1);
    auto info = runCommand (lv2info.getFullPathName(), { DORVI_LV2_URI });
    previous.isEmpty() ? ::unsetenv ("LV2_PATH") : ::setenv ("LV2_PATH", previous.toRawUTF8(), 1);
    return info;
}
} // namespace

// A preset without a name would be a blank entry in the hosts' menus.
TEST (EndToEndLv2Bundle, NoHostListsAPresetWithoutAName)
{
    const auto info = lv2infoOfTheBuiltBundle();
    ASSERT_EQ (info.exitCode, 0) << info.err;
    auto lines = juce::StringArray::fromLines (info.out.fromFirstOccurrenceOf ("Presets:", false, false));
    ASSERT_TRUE (info.out.contains ("Presets:")) << info.out;
    for (const auto& line : lines)
    {
        if (line.trim().startsWith ("Port "))
            break;
        EXPECT_TRUE (line.trim().isEmpty()) << "a preset: \"" << line << "\"";
    }

    const auto manifest = juce::File (DORVI_LV2_BUNDLE).getChildFile ("manifest.ttl").loadFileAsString();
    EXPECT_FALSE (manifest.contains ("rdfs:label \"\"")) << manifest;
}

// Hosts show the maker's addresses (Qtractor's About tab): an empty one read as the bundle's
// own file.
TEST (EndToEndLv2Bundle, TheMakerIsGivenWithItsHomepageAndNoFileForAnAddress)
{
    const auto info = lv2infoOfTheBuiltBundle();
    ASSERT_EQ (info.exitCode, 0) << info.err;
    const auto author = [&] (const char* field) {
        for (const auto& line : juce::StringArray::fromLines (info.out))
            if (line.trim().startsWith (field))
                return line.fromFirstOccurrenceOf (":", false, false).trim();
        return juce::String();
    };

    EXPECT_EQ (author ("Author:"), "Corvanthelle");
    EXPECT_EQ (author ("Author Homepage:"), "https://corvanthelle.org");
    EXPECT_EQ (author ("Author Email:"), "") << "no address to give, so none";
}

// The bundle's data is written at build time by running the plug-in, which names its parameters
// from the user's settings file and locale: the builder's must not reach what every user gets.
TEST (EndToEndLv2Bundle, ItsDataIsTheSameWhoeverBuildsItAndInEnglish)
{
    SandboxHome home;
    home.setLocale ("LANG", "es_ES.UTF-8");
    home.setLocale ("LC_ALL", "es_ES.UTF-8");
    home.settingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (home.settingsFile().replaceWithText (
        "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"lang\" val=\"0\"/></PROPERTIES>\n"));
    const auto settings = home.settingsFile().loadFileAsString();

    const juce::File built (DORVI_LV2_BUNDLE);
    const auto copy = home.dir().getChildFile ("DORVI.lv2");
    ASSERT_TRUE (copy.createDirectory());
    const auto library = copy.getChildFile ("libDORVI.so");
    ASSERT_TRUE (built.getChildFile ("libDORVI.so").copyFileTo (library));

    const auto described = runCommand (DORVI_LV2_DESCRIBE, { library.getFullPathName() });
    ASSERT_EQ (described.exitCode, 0) << described.err;

    for (const char* name : { "manifest.ttl", "dsp.ttl", "ui.ttl" })
        EXPECT_EQ (copy.getChildFile (name).loadFileAsString(), built.getChildFile (name).loadFileAsString()) << name;

    const auto dsp = copy.getChildFile ("dsp.ttl").loadFileAsString();
    EXPECT_TRUE (dsp.contains ("\"Polarity L\"")) << dsp;
    EXPECT_FALSE (dsp.contains ("Polaridad"));
    EXPECT_EQ (home.settingsFile().loadFileAsString(), settings) << "the user's settings are left alone";
}

// Hosts pass the block lengths as atom:Int options of 4 bytes (jalv, Ardour) or 8 (Audacity):
// DORVI instantiates either way and applies what it is given.
TEST (EndToEndLv2Options, BlockLengthsInFourOrEightBytesBothGiveAWorkingInstance)
{
    for (const int bytes : { 4, 8 })
    {
        SCOPED_TRACE (testing::Message() << "options of " << bytes << " bytes");
        LilvDorvi dorvi (juce::File (DORVI_LV2_BUNDLE), DORVI_LV2_URI, false, 48000.0, bytes);
        ASSERT_TRUE (dorvi.loaded()) << dorvi.failure();

        dorvi.setTrim (6.0f);
        for (int block = 0; block < 10; ++block) // past the 20 ms crossfade
            dorvi.runSine (0.25f, 0.25f, LilvDorvi::kMaxBlock);

        for (int channel = 0; channel < 2; ++channel)
        {
            float peak = 0.0f;
            for (const float x : dorvi.output (channel))
                peak = std::max (peak, std::abs (x));
            EXPECT_NEAR (peak, 0.25 * std::pow (10.0, 6.0 / 20.0), 0.002) << "channel " << channel;
        }
    }
}

namespace
{
/** The gain DORVI applies to a channel once a change has faded in (past the 20 ms crossfade),
    with its sign: the output projected on the input. `reported`: whether any of those runs wrote
    a patch:Set on the event output. */
double settledGain (LilvDorvi& dorvi, int channel, bool* reported = nullptr)
{
    for (int block = 0; block < 10; ++block)
    {
        dorvi.runSine (0.25f, 0.25f, LilvDorvi::kMaxBlock);
        if (reported != nullptr && dorvi.lastRunReportedAPatchSet())
            *reported = true;
    }

    double inOut = 0.0, inIn = 0.0;
    for (size_t i = 0; i < static_cast<size_t> (LilvDorvi::kMaxBlock); ++i)
    {
        inOut += static_cast<double> (dorvi.input (channel)[i]) * static_cast<double> (dorvi.output (channel)[i]);
        inIn += static_cast<double> (dorvi.input (channel)[i]) * static_cast<double> (dorvi.input (channel)[i]);
    }
    return inOut / inIn;
}

double gainOf (double db) { return std::pow (10.0, db / 20.0); }
} // namespace

// Hosts move DORVI's parameters through their control ports: Ardour's and Qtractor's controls and
// automation lanes are the ports. A value set otherwise (a restored state chunk, DORVI's own
// window, a patch:Set) stands until the host moves the port: a session saved before the ports
// existed gives them their defaults and its values in the chunk. JUCE's own reports of the
// parameters (patch:Set of properties the plug-in no longer declares) never reach the host.
TEST (EndToEndLv2Ports, TheHostsPortsMoveTheParametersAndOtherwiseLeaveThem)
{
    LilvDorvi dorvi (juce::File (DORVI_LV2_BUNDLE), DORVI_LV2_URI, false);
    ASSERT_TRUE (dorvi.loaded()) << dorvi.failure();

    struct Step
    {
        const char* what;
        std::function<bool (LilvDorvi&)> act;
        double leftDb;
        bool leftInverted;
    };

    const Step steps[] {
        { "the trim set by a message, every port at its default",
          [] (LilvDorvi& d) {
              d.setTrim (6.0f);
              return true;
          },
          6.0, false },
        { "the host's trim port moved", [] (LilvDorvi& d) { return d.setControl ("trim", -6.0f); }, -6.0, false },
        { "the trim set by a message again, the port left",
          [] (LilvDorvi& d) {
              d.setTrim (3.0f);
              return true;
          },
          3.0, false },
        { "the host's Polarity L port on", [] (LilvDorvi& d) { return d.setControl ("invL", 1.0f); }, 3.0, true },
        { "the host's trim port back to its default", [] (LilvDorvi& d) { return d.setControl ("trim", 0.0f); }, 0.0, true },
        { "the host's Mono port on", [] (LilvDorvi& d) { return d.setControl ("mono", 1.0f); }, -100.0, false },
    };

    for (const auto& step : steps)
    {
        ASSERT_TRUE (step.act (dorvi)) << step.what;
        // Mono sums an inverted left with the right: silence.
        const double expected = step.leftDb < -99.0 ? 0.0 : (step.leftInverted ? -1.0 : 1.0) * gainOf (step.leftDb);
        bool reported = false;
        EXPECT_NEAR (settledGain (dorvi, 0, &reported), expected, 1e-4) << step.what;
        EXPECT_FALSE (reported) << step.what;
    }
}

// A host that restores a session, renders a selection (Audacity) or takes a value on its command
// line sets the ports before the first run: a value other than the default is taken then, and the
// first sample already has it (no crossfade from the defaults at the start of a render).
TEST (EndToEndLv2Ports, APortSetBeforeTheFirstRunIsTakenFromTheFirstSample)
{
    LilvDorvi dorvi (juce::File (DORVI_LV2_BUNDLE), DORVI_LV2_URI, false);
    ASSERT_TRUE (dorvi.loaded()) << dorvi.failure();

    ASSERT_TRUE (dorvi.setControl ("trim", 4.5f));
    ASSERT_TRUE (dorvi.setControl ("balance", 50.0f));
    dorvi.runSine (0.25f, 0.25f, LilvDorvi::kMaxBlock);

    const double expected[] { gainOf (4.5) * 0.5, gainOf (4.5) };
    for (int channel = 0; channel < 2; ++channel)
        for (size_t i = 0; i < static_cast<size_t> (LilvDorvi::kMaxBlock); ++i)
            ASSERT_NEAR (dorvi.output (channel)[i], expected[channel] * dorvi.input (channel)[i], 1e-6)
                << "channel " << channel << ", sample " << i;

    EXPECT_NEAR (settledGain (dorvi, 0), expected[0], 1e-4);
    EXPECT_NEAR (settledGain (dorvi, 1), expected[1], 1e-4);
}

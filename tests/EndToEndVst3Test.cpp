#include "support/HostedPluginChecks.h"
#include "support/NeedsDisplay.h"
#include "support/SandboxHome.h"
#include "support/Vst3Module.h"

namespace
{
class EndToEndVst3 : public testing::Test
{
protected:
    void SetUp() override
    {
        home.setLocale ("LANG", "en_US.UTF-8");
        instance = PluginLoader::load (format, PluginLoader::vst3Bundle(), &description);
        ASSERT_NE (instance, nullptr) << "could not load " << PluginLoader::vst3Bundle();
    }

    SandboxHome home;
    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
} // namespace

TEST_F (EndToEndVst3, HostSeesTheIdentity)
{
    EXPECT_EQ (description.name, "DORVI");
    EXPECT_EQ (description.manufacturerName, "Corvanthelle");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_TRUE (description.category.contains ("Fx")) << description.category;

    // What a host builds its routing from: the instance's own buses. (A JUCE 8 scan may fill the
    // description from the bundle's moduleinfo.json, which carries no channel counts.)
    EXPECT_EQ (instance->getBusCount (true), 1);
    EXPECT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);

    EXPECT_EQ (instance->getName(), "DORVI");
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_TRUE (instance->hasEditor());
}

TEST_F (EndToEndVst3, HostSeesFiveParametersInOrderThenTheWrappersBypass)
{
    const auto names = hosted::expectFiveParametersAndTheWrappersBypass (*instance);
    EXPECT_EQ (names, juce::StringArray ({ "Trim", "Polarity L", "Polarity R", "Mono", "Balance", "Bypass" }));
}

TEST_F (EndToEndVst3, OffersMonoAndStereoOnly)
{
    using Set = juce::AudioChannelSet;
    // clang-format off
    const std::tuple<Set, Set, bool> cases[] {
        { Set::mono(), Set::mono(), true },      { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },   { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };
    // clang-format on

    for (const auto& [in, out, accepted] : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), accepted)
            << in.getDescription() << " -> " << out.getDescription();
    }
}

TEST_F (EndToEndVst3, NeutralSettingsPassAudioBitExact) { hosted::expectNeutralIsBitExact (*instance); }

TEST_F (EndToEndVst3, TrimAppliesExactlyAfterTheFade) { hosted::expectTrimAfterTheFade (*instance); }

TEST_F (EndToEndVst3, SavedStateRestoresIntoASecondInstance)
{
    auto second = PluginLoader::load (format, PluginLoader::vst3Bundle());
    ASSERT_NE (second, nullptr);
    hosted::expectStateRestoresIntoASecondInstance (*instance, *second);
}

TEST_F (EndToEndVst3, EditorOpensAndClosesRepeatedlyLeavingNothingAlive)
{
    DORVI_NEEDS_DISPLAY();
    // Run as a host does: audio, then the editor on the desktop, resized, closed; several times.
    // Anything of the editor left alive shows as JUCE's leak report when the module unloads.
    instance->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int round = 0; round < 3; ++round)
    {
        buffer.clear();
        buffer.setSample (0, 10, 0.5f);
        instance->processBlock (buffer, midi);

        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        editor->setSize (800, 480);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_EQ (editor->getWidth(), 800);
        // JUCE's XEmbed host answers each resize of the plug-in's window with a callback that
        // holds the host itself: the window stays still until every one has run (a loaded
        // machine delivers the last one late, and it would then run on a deleted host).
        juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    instance->releaseResources();
}

TEST_F (EndToEndVst3, ModuleInfoWhereTheBuildWritesOneNamesThePlugIn)
{
    // JUCE 8 writes Contents/Resources/moduleinfo.json, which hosts read instead of loading the
    // module; JUCE 7 writes none.
    const auto info = juce::File (PluginLoader::vst3Bundle()).getChildFile ("Contents/Resources/moduleinfo.json");

    if (! info.existsAsFile())
        GTEST_SKIP() << "this JUCE writes no moduleinfo.json";

    const auto json = juce::JSON::parse (info);
    const auto* classes = json["Classes"].getArray();
    ASSERT_NE (classes, nullptr) << info.loadFileAsString();

    int effects = 0;
    for (const auto& c : *classes)
    {
        EXPECT_EQ (c["Name"].toString(), "DORVI");
        EXPECT_EQ (c["Vendor"].toString(), "Corvanthelle");
        EXPECT_EQ (c["Version"].toString(), "1.0.0");

        if (c["Category"].toString() == "Audio Module Class")
        {
            ++effects;
            juce::StringArray sub;
            for (const auto& v : *c["Sub Categories"].getArray())
                sub.add (v.toString());
            EXPECT_EQ (sub, juce::StringArray ({ "Fx", "Tools" }));
        }
    }

    EXPECT_EQ (effects, 1);
    EXPECT_EQ (json["Factory Info"]["Vendor"].toString(), "Corvanthelle");
}

// What a VST3 host asks when it gives DORVI a mono track: Ardour asks for mono (kMono, its
// "left only" turned into mono) when the track's pin connections leave the second input free,
// and otherwise feeds the one channel to both inputs of the stereo default. DORVI takes mono to
// mono and stereo to stereo, as asked, and refuses a mix of the two.
TEST (EndToEndVst3Module, TakesTheArrangementsOfAMonoAndAStereoTrack)
{
    namespace Arr = Steinberg::Vst::SpeakerArr;

    struct Case
    {
        Steinberg::Vst::SpeakerArrangement in, out;
        bool accepted;
    };

    const Case cases[] {
        { Arr::kMono, Arr::kMono, true },
        { Arr::kStereo, Arr::kStereo, true },
        { Arr::kMono, Arr::kStereo, false },
        { Arr::kStereo, Arr::kMono, false },
    };

    for (const auto& c : cases)
    {
        vst3host::Plugin plugin (DORVI_VST3_BINARY);
        ASSERT_TRUE (plugin.ready()) << "could not set up " << DORVI_VST3_BINARY;

        auto in = c.in, out = c.out;
        EXPECT_EQ (plugin.processor->setBusArrangements (&in, 1, &out, 1) == Steinberg::kResultTrue, c.accepted)
            << Arr::getChannelCount (c.in) << " in, " << Arr::getChannelCount (c.out) << " out";

        if (c.accepted)
        {
            Steinberg::Vst::SpeakerArrangement now = 0;
            ASSERT_EQ (plugin.processor->getBusArrangement (Steinberg::Vst::kInput, 0, now), Steinberg::kResultOk);
            EXPECT_EQ (now, c.in);
        }
    }
}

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

// Ardour gives a VST3 every automation point with its offset inside the block and does not split
// the block. Each point takes effect on its own sample: the samples are those of a host that
// splits the block at each point (the 20 ms crossfade then starts there). JUCE's wrapper alone
// applied each parameter's last point from the block's first sample.
TEST (EndToEndVst3Module, EachAutomationPointTakesEffectAtItsOffsetInTheBlock)
{
    struct Point
    {
        const char* parameter;
        double plain;
        Steinberg::int32 offset;
    };

    struct Case
    {
        const char* what;
        std::vector<Point> points;
    };

    const Case cases[] {
        { "a trim step inside the block", { { "Trim", 6.0, 500 } } },
        { "a point on the block's first sample", { { "Trim", -6.0, 0 } } },
        { "two steps of one parameter", { { "Trim", 6.0, 100 }, { "Trim", -6.0, 600 } } },
        { "two parameters, each at its offset", { { "Trim", -12.0, 700 }, { "Polarity L", 1.0, 300 } } },
        { "a point on the block's last sample", { { "Balance", 50.0, 1023 } } },
    };

    constexpr int kBlock = 1024;
    const auto signal = signals::noise (3 * kBlock, 0.25f, 9);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        vst3host::Plugin host (DORVI_VST3_BINARY), splitting (DORVI_VST3_BINARY);
        ASSERT_TRUE (host.ready() && splitting.ready());
        ASSERT_TRUE (host.startProcessing (48000.0, kBlock) && splitting.startProcessing (48000.0, kBlock));

        std::vector<vst3host::Plugin::Point> points;
        for (const auto& p : c.points)
        {
            const auto id = host.parameterId (p.parameter);
            ASSERT_NE (id, Steinberg::Vst::kNoParamId) << p.parameter;
            points.push_back ({ id, p.offset, host.controller->plainParamToNormalized (id, p.plain) });
        }

        auto left = signal, right = signal;
        auto splitLeft = signal, splitRight = signal;

        // A block without points, the automated block, and one more while the crossfades end.
        for (int block = 0; block < 3; ++block)
        {
            const auto at = static_cast<size_t> (block * kBlock);
            host.process (left.data() + at, right.data() + at, kBlock,
                          block == 1 ? points : std::vector<vst3host::Plugin::Point> {});

            std::vector<Steinberg::int32> cuts { 0, kBlock };
            if (block == 1)
                for (const auto& p : points)
                    cuts.push_back (p.offset);
            std::sort (cuts.begin(), cuts.end());
            cuts.erase (std::unique (cuts.begin(), cuts.end()), cuts.end());

            for (size_t i = 0; i + 1 < cuts.size(); ++i)
            {
                std::vector<vst3host::Plugin::Point> here;
                if (block == 1)
                    for (const auto& p : points)
                        if (p.offset == cuts[i])
                            here.push_back ({ p.id, 0, p.value });

                const auto from = at + static_cast<size_t> (cuts[i]);
                splitting.process (splitLeft.data() + from, splitRight.data() + from, cuts[i + 1] - cuts[i], here);
            }
        }

        for (size_t i = 0; i < signal.size(); ++i)
        {
            ASSERT_EQ (left[i], splitLeft[i]) << "left, sample " << i;
            ASSERT_EQ (right[i], splitRight[i]) << "right, sample " << i;
        }
    }
}

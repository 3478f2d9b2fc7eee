#include "support/HostedPluginChecks.h"
#include "support/SandboxHome.h"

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
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);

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
    const std::tuple<Set, Set, bool> cases[] {
        { Set::mono(), Set::mono(), true },      { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },   { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };

    for (const auto& [in, out, accepted] : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), accepted) << in.getDescription() << " -> " << out.getDescription();
    }
}

TEST_F (EndToEndVst3, NeutralSettingsPassAudioBitExact)
{
    hosted::expectNeutralIsBitExact (*instance);
}

TEST_F (EndToEndVst3, TrimAppliesExactlyAfterTheFade)
{
    hosted::expectTrimAfterTheFade (*instance);
}

TEST_F (EndToEndVst3, SavedStateRestoresIntoASecondInstance)
{
    auto second = PluginLoader::load (format, PluginLoader::vst3Bundle());
    ASSERT_NE (second, nullptr);
    hosted::expectStateRestoresIntoASecondInstance (*instance, *second);
}

#include "support/HostedPluginChecks.h"
#include "support/SandboxHome.h"

namespace
{
    class EndToEndLv2 : public testing::Test
    {
    protected:
        void SetUp() override
        {
            home.setLocale ("LANG", "en_US.UTF-8");
            format = std::make_unique<juce::LV2PluginFormat>();
            format->searchPathsForPlugins (juce::FileSearchPath (PluginLoader::lv2Folder()), true, false);
            instance = PluginLoader::load (*format, DORVI_LV2_URI, &description);
            ASSERT_NE (instance, nullptr) << "could not instantiate " << DORVI_LV2_URI << " from " << PluginLoader::lv2Folder();
        }

        // The sandbox comes first: the format scans the default folders under HOME on creation.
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

TEST_F (EndToEndLv2, NeutralSettingsPassAudioBitExact)
{
    hosted::expectNeutralIsBitExact (*instance);
}

TEST_F (EndToEndLv2, TrimAppliesExactlyAfterTheFade)
{
    hosted::expectTrimAfterTheFade (*instance);
}

TEST_F (EndToEndLv2, SavedStateRestoresIntoASecondInstance)
{
    auto second = PluginLoader::load (*format, DORVI_LV2_URI);
    ASSERT_NE (second, nullptr);
    hosted::expectStateRestoresIntoASecondInstance (*instance, *second);
}

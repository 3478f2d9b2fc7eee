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

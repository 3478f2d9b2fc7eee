/*
 * Checks the plug-in's five parameters as a host sees them. Their names are fixed by the UI
 * language cached when the processor is built. The tests also cover their IDs, order, flags,
 * ranges and defaults, and how normalised host values map to plain ones.
 */
#include "support/ProcessorRunner.h"

#include <gtest/gtest.h>

TEST (Parameters, NamesFollowTheLanguageAtConstruction)
{
    struct Case
    {
        int lang;
        juce::StringArray names;
    };

    const Case cases[] {
        { 1, { "Trim", "Polarity L", "Polarity R", "Mono", "Balance" } },
        { 0, { "Trim", "Polaridad L", "Polaridad R", "Mono", "Balance" } },
    };

    for (const auto& c : cases)
    {
        SandboxHome home;
        // The language is stored before the processor is built; storing the other value afterwards
        // must leave the names it got unchanged.
        uiLanguageCache.store (c.lang);
        DorviAudioProcessor processor;

        // A later toggle does not rename an existing processor's parameters.
        uiLanguageCache.store (1 - c.lang);

        const auto& params = processor.getParameters();
        ASSERT_EQ (params.size(), 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (params[i]->getName (100), c.names[i]) << "lang " << c.lang << ", index " << i;
    }
}

TEST (Parameters, HostSeesFiveParametersInOrderWithTheirRangesAndDefaults)
{
    ProcessorRunner runner;
    auto& p = *runner.processor;

    ASSERT_NE (p.trimParam, nullptr);
    ASSERT_NE (p.invLParam, nullptr);
    ASSERT_NE (p.invRParam, nullptr);
    ASSERT_NE (p.monoParam, nullptr);
    ASSERT_NE (p.balanceParam, nullptr);

    const juce::StringArray ids { "trim", "invL", "invR", "mono", "balance" };
    const juce::RangedAudioParameter* typed[] { p.trimParam, p.invLParam, p.invRParam, p.monoParam, p.balanceParam };
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 5);

    for (int i = 0; i < 5; ++i)
    {
        // Each parameter in host order must be ranged, carry the ID at its index and be the same
        // object as the processor's typed pointer.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), ids[i]);
        EXPECT_EQ (ranged, typed[i]);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);
    }

    EXPECT_EQ (p.trimParam->get(), 0.0f);
    EXPECT_FALSE (p.invLParam->get());
    EXPECT_FALSE (p.invRParam->get());
    EXPECT_FALSE (p.monoParam->get());
    EXPECT_EQ (p.balanceParam->get(), 0.0f);

    EXPECT_EQ (p.trimParam->getLabel(), "dB");
    EXPECT_EQ (p.balanceParam->getLabel(), "");
    EXPECT_EQ (p.trimParam->range.start, -24.0f);
    EXPECT_EQ (p.trimParam->range.end, 24.0f);
    EXPECT_EQ (p.balanceParam->range.start, -100.0f);
    EXPECT_EQ (p.balanceParam->range.end, 100.0f);
}

// The mapping is linear over each range. Trim spans 48 dB: 0.2 gives -24 + 0.2 × 48 = -14.4, and
// 0.123457 gives -18.074, snapped to -18.07. Balance spans 200: 0.6234 gives 24.68, snapped to 25.
TEST (Parameters, HostValuesMapLinearlyAndSnapToSteps)
{
    ProcessorRunner runner;
    auto& p = *runner.processor;

    struct Case
    {
        juce::RangedAudioParameter* parameter;
        float normalised, plain;
    };

    const Case cases[] {
        { p.trimParam, 0.5f, 0.0f },        { p.trimParam, 0.75f, 12.0f },     { p.trimParam, 0.0f, -24.0f },
        { p.trimParam, 1.0f, 24.0f },       { p.trimParam, 0.2f, -14.4f },     { p.trimParam, 0.123457f, -18.07f },
        { p.balanceParam, 0.5f, 0.0f },     { p.balanceParam, 0.0f, -100.0f }, { p.balanceParam, 1.0f, 100.0f },
        { p.balanceParam, 0.6234f, 25.0f },
    };

    for (const auto& c : cases)
    {
        c.parameter->setValueNotifyingHost (c.normalised);
        EXPECT_NEAR (c.parameter->convertFrom0to1 (c.parameter->getValue()), c.plain, 1e-4)
            << c.parameter->getParameterID() << " at " << c.normalised;
    }

    juce::AudioProcessorParameter& trim = *p.trimParam;
    // getText takes a normalised value, so -3.5 dB is converted first; it comes back with two
    // decimals.
    EXPECT_EQ (trim.getText (p.trimParam->convertTo0to1 (-3.5f), 100), "-3.50");
}

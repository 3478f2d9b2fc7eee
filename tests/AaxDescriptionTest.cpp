/*
 * Checks the AAX description built from the plug-in's processor: the collection's identity, one
 * component for each accepted layout with the same capability flags, and that plug-in IDs follow
 * JUCE's default scheme. Where the processor still offers its own ID query, the test also compares
 * the two answers.
 */
#include "support/AaxDescription.h"
#include "support/ProcessorRunner.h"

#include <gtest/gtest.h>

using Set = juce::AudioChannelSet;

TEST (AaxDescription, CollectionAndEffectCarryTheIdentity)
{
    ProcessorRunner runner;
    const auto collection = dorvi::aax::describe (*runner.processor);

    EXPECT_EQ (collection.manufacturerName, "Corvanthelle");
    EXPECT_EQ (collection.packageNames, juce::StringArray ({ "DORVI", "DORVI" }));
    EXPECT_EQ (collection.packageVersion, 0x00010000u);

    const auto& effect = collection.effect;
    EXPECT_TRUE (effect.identifier.startsWith ("org.corvanthelle.")) << effect.identifier;
    EXPECT_EQ (effect.names, juce::StringArray ({ "DORVI" }));
    EXPECT_EQ (effect.category, 0);
    EXPECT_EQ (effect.meters, 0);
    EXPECT_EQ (effect.pageTableResources, 0);
}

TEST (AaxDescription, OneComponentPerAcceptedLayout)
{
    ProcessorRunner runner;
    const auto components = dorvi::aax::describe (*runner.processor).effect.components;
    // ASSERT rather than EXPECT, so the loop below never indexes past the end.
    ASSERT_EQ (components.size(), 2u);

    struct Expected
    {
        Set layout;
        std::uint32_t stem;
        const char* native;
        const char* audioSuite;
    };

    // Order matters: components are compared by index, mono first, then stereo.
    const Expected expected[] { { Set::mono(), 0x00000001u, "jcbb", "jybb" }, { Set::stereo(), 0x00010002u, "jccc", "jycc" } };

    for (size_t i = 0; i < 2; ++i)
    {
        const auto& c = components[i];
        const auto& e = expected[i];
        // Tags every failure in this pass with the native ID, telling which layout failed.
        SCOPED_TRACE (e.native);
        EXPECT_EQ (c.input.channels, e.layout);
        EXPECT_EQ (c.output.channels, e.layout);
        EXPECT_EQ (c.input.code, e.stem);
        EXPECT_EQ (c.output.code, e.stem);
        EXPECT_EQ (c.nativeId, e.native);
        EXPECT_EQ (c.audioSuiteId, e.audioSuite);
        EXPECT_EQ (c.manufacturerId, "Crvn");
        EXPECT_EQ (c.productId, "Drvi");
        EXPECT_TRUE (c.canBypass);
        EXPECT_TRUE (c.multiMonoSupport);
        EXPECT_TRUE (c.observesTransportState);
        EXPECT_EQ (c.sideChainInputs, 0);
        EXPECT_EQ (c.auxOutputStems, 0);
        EXPECT_EQ (c.midiNodes, 0);
        EXPECT_EQ (c.meters, 0);
    }
}

TEST (AaxDescription, PluginIdsFollowJucesDefaultScheme)
{
    // Includes layouts the processor does not accept (mixed, 5.1, disabled input), since pluginId
    // works from the layouts alone.
    const std::tuple<Set, Set, const char*, const char*> cases[] {
        { Set::mono(), Set::mono(), "jcbb", "jybb" },       { Set::stereo(), Set::stereo(), "jccc", "jycc" },
        { Set::mono(), Set::stereo(), "jcbc", "jybc" },     { Set::create5point1(), Set::create5point1(), "jchh", "jyhh" },
        { Set::disabled(), Set::stereo(), "jcac", "jyac" },
    };

    // Built once outside the loop and used only by the processor comparison.
    ProcessorRunner runner;

    for (const auto& [in, out, native, audioSuite] : cases)
    {
        // false asks for the native ID, true for the AudioSuite one, matching the pairs in cases.
        EXPECT_EQ (dorvi::aax::pluginId (in, out, false), native);
        EXPECT_EQ (dorvi::aax::pluginId (in, out, true), audioSuite);

#if JUCE_MAJOR_VERSION < 8
        // The processor's own answer, where this JUCE still offers it on the processor.
        const auto asText = [] (juce::int32 id) {
            juce::String s;
            // Takes the 32-bit ID's bytes high first as characters: 0x41424344 becomes "ABCD".
            for (int shift = 24; shift >= 0; shift -= 8)
                s << static_cast<char> ((id >> shift) & 0xff);
            return s;
        };
        EXPECT_EQ (asText (runner.processor->getAAXPluginIDForMainBusConfig (in, out, false)), native);
        EXPECT_EQ (asText (runner.processor->getAAXPluginIDForMainBusConfig (in, out, true)), audioSuite);
#endif
    }
}

/*
 * Drives the built VST3 module through the host interface to check that state chunks restore, that
 * saved chunks end with the trailer id, and that damaged or malformed chunks leave the current
 * settings alone. Each test judges a restore by the gain measured through the running processor,
 * compared with the trim converted from dB. The last test saves a chunk in this process and
 * restores it in a child process running the same test binary.
 */
#include "support/SandboxHome.h"
#include "support/StateChunks.h"
#include "support/Vst3Module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
float gainOf (float db) { return static_cast<float> (std::pow (10.0, db / 20.0)); }

// home is declared before plugin, so the sandboxed home and its locale exist before the module is
// loaded.
struct EndToEndState : testing::Test
{
    EndToEndState()
    {
        home.setLocale ("LANG", "en_US.UTF-8");
        // A module that failed to load is not started; each test then stops at its own ready()
        // assertion.
        if (plugin.ready())
            plugin.startProcessing (48000.0, 512);
    }

    SandboxHome home;
    vst3host::Plugin plugin { DORVI_VST3_BINARY };
};
} // namespace

TEST_F (EndToEndState, SavedChunkCarriesTheTrailerAndRestores)
{
    ASSERT_TRUE (plugin.ready());
    ASSERT_EQ (plugin.setState (chunks::withTrailer (chunks::dorvi (-7.25f, 0.0f), 0)), Steinberg::kResultOk);
    EXPECT_FLOAT_EQ (plugin.measureGain(), gainOf (-7.25f));

    const auto saved = plugin.getState();
    ASSERT_GT (saved.getSize(), 23u);
    // The last 15 bytes of the saved chunk must be the trailer id, so the trailer is what ends a
    // chunk.
    EXPECT_EQ (juce::String (static_cast<const char*> (saved.getData()) + saved.getSize() - 15, 15), chunks::kTrailerId);

    ASSERT_EQ (plugin.setState (chunks::withTrailer (chunks::dorvi (3.0f, 0.0f), 0)), Steinberg::kResultOk);
    EXPECT_FLOAT_EQ (plugin.measureGain(), gainOf (3.0f));
    // Restoring the chunk saved at -7.25 dB over a +3 dB state must bring -7.25 dB back.
    ASSERT_EQ (plugin.setState (saved), Steinberg::kResultOk);
    EXPECT_FLOAT_EQ (plugin.measureGain(), gainOf (-7.25f));
}

TEST_F (EndToEndState, DamagedTrailerSizesNeverCrashTheHost)
{
    ASSERT_TRUE (plugin.ready());
    const auto inner = chunks::dorvi (-7.25f, 0.0f);
    const auto innerSize = static_cast<juce::uint64> (inner.getSize());

    struct Case
    {
        const char* what;
        juce::MemoryBlock chunk;
        bool restoresInner;
    };

    juce::MemoryOutputStream bare;
    bare.writeInt64 (-1);
    bare << chunks::kTrailerId;

    const Case cases[] {
        { "size 1 MiB", chunks::withTrailer (inner, juce::uint64 (1) << 20), true },
        { "size 2^31 - 1", chunks::withTrailer (inner, 0x7fffffff), true },
        { "size 2^40", chunks::withTrailer (inner, juce::uint64 (1) << 40), true },
        { "size 2^64 - 1", chunks::withTrailer (inner, ~juce::uint64 (0)), true },
        { "size of the whole chunk", chunks::withTrailer (inner, innerSize + 31), true },
        { "one byte too many", chunks::withTrailer (inner, innerSize + 1, 0), true },
        { "private data overstated", chunks::withTrailer (inner, 9, 8), true },
        { "trailer alone", bare.getMemoryBlock(), false },
    };

    for (const auto& c : cases)
    {
        // Each case starts from a known +3 dB state, so a chunk that is rejected shows up as an
        // unchanged +3 dB.
        ASSERT_EQ (plugin.setState (chunks::withTrailer (chunks::dorvi (3.0f, 0.0f), 0)), Steinberg::kResultOk);
        // The result code is left unchecked: the case only requires that the call returns and the
        // gain matches.
        plugin.setState (c.chunk);
        EXPECT_FLOAT_EQ (plugin.measureGain(), gainOf (c.restoresInner ? -7.25f : 3.0f)) << c.what;
    }
}

TEST_F (EndToEndState, MalformedChunksThroughTheVst3InterfaceChangeNothing)
{
    ASSERT_TRUE (plugin.ready());
    const auto valid = chunks::dorvi (-7.25f, 0.0f);

    auto patched = [&] (int offset, juce::uint8 value) {
        juce::MemoryBlock b (valid);
        // A copy of the valid chunk with one byte overwritten; the original is left intact for the
        // other cases.
        static_cast<juce::uint8*> (b.getData())[offset] = value;
        return b;
    };

    // Same length as "DORVI", so the length field still fits.
    juce::MemoryBlock otherRoot (valid);
    {
        auto* bytes = static_cast<char*> (otherRoot.getData());
        // Bounding i + 5 by the size keeps each comparison inside the block; every occurrence of
        // the root name is replaced.
        for (size_t i = 0; i + 5 <= otherRoot.getSize(); ++i)
            if (std::memcmp (bytes + i, "DORVI", 5) == 0)
                std::memcpy (bytes + i, "OTHER", 5);
    }

    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "eight bytes", juce::MemoryBlock (valid.getData(), 8) },
        { "wrong magic", patched (0, 0x57) },
        { "length zero",
          [&] {
              auto b = valid;
              // Zeroes bytes 4 to 7, the length field.
              std::memset (static_cast<char*> (b.getData()) + 4, 0, 4);
              return b;
          }() },
        { "other root", otherRoot },
        { "empty", juce::MemoryBlock() },
    };

    for (const auto& [what, chunk] : cases)
    {
        // Each malformed chunk is tried both bare and wrapped in a trailer of size 0.
        for (bool trailer : { false, true })
        {
            ASSERT_EQ (plugin.setState (chunks::withTrailer (chunks::dorvi (3.0f, 0.0f), 0)), Steinberg::kResultOk);
            plugin.setState (trailer ? chunks::withTrailer (chunk, 0) : chunk);
            EXPECT_FLOAT_EQ (plugin.measureGain(), gainOf (3.0f)) << what << (trailer ? " with trailer" : "");
        }
    }
}

// A project saved by one process and opened by another: the second half runs in a child.
TEST_F (EndToEndState, ChunkRestoresInANewProcess)
{
    ASSERT_TRUE (plugin.ready());

    // Set only in the child started below: it restores the parent's saved chunk and checks the
    // gain, with 0.4 the factor the test expects from the 60 saved alongside the trim.
    if (const char* path = std::getenv ("DORVI_RESTORE_CHUNK"))
    {
        juce::MemoryBlock chunk;
        ASSERT_TRUE (juce::File (path).loadFileAsData (chunk));
        ASSERT_EQ (plugin.setState (chunk), Steinberg::kResultOk);
        EXPECT_FLOAT_EQ (plugin.measureGain(), gainOf (-11.5f) * 0.4f);
        return;
    }

    ASSERT_EQ (plugin.setState (chunks::withTrailer (chunks::dorvi (-11.5f, 60.0f), 0)), Steinberg::kResultOk);
    const auto file = home.dir().getChildFile ("project.chunk");
    ASSERT_TRUE (file.replaceWithData (plugin.getState().getData(), plugin.getState().getSize()));

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    ::setenv ("DORVI_RESTORE_CHUNK", file.getFullPathName().toRawUTF8(), 1);
    juce::ChildProcess child;
    // The filter runs just this test in the child, which inherits the variable and so takes the
    // restoring branch.
    ASSERT_TRUE (child.start (juce::StringArray { self, "--gtest_filter=EndToEndState.ChunkRestoresInANewProcess" }));
    const auto output = child.readAllProcessOutput();
    ::unsetenv ("DORVI_RESTORE_CHUNK");

    EXPECT_EQ (child.getExitCode(), 0u) << output;
    // A filter matching no test would also exit with 0, so the passed line confirms the test
    // actually ran.
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
}

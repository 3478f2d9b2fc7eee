#include "support/RunCommand.h"
#include "support/SandboxHome.h"
#include "support/StandardErrorCapture.h"
#include "support/StateChunks.h"
#include "support/Vst3Module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// What `tools/install.sh` copies into ~/.vst3: the install preset's build, checked as built.
namespace
{
struct Build
{
    const char* name;
    juce::File binary;
    bool isTestBuild;
};

const Build kBuilds[] {
    { "test build", juce::File (DORVI_VST3_BINARY), true },
    { "install build", juce::File (DORVI_INSTALL_VST3_BINARY), false },
};

const char* const kHowToBuild = "build it first: cmake --preset install && cmake --build --preset install "
                                "(tools/run-tests.sh does)";

bool contains (const juce::MemoryBlock& bytes, const char* text)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto* end = data + bytes.getSize();
    return std::search (data, end, text, text + std::strlen (text)) != end;
}
} // namespace

TEST (EndToEndInstall, RestoringStateLogsNothingOnStandardError)
{
    for (const auto& build : kBuilds)
    {
        SCOPED_TRACE (build.name);
        ASSERT_TRUE (build.binary.existsAsFile()) << build.binary.getFullPathName() << " is missing; " << kHowToBuild;

        SandboxHome home;
        home.setLocale ("LANG", "en_US.UTF-8");
        StandardErrorCapture capture;
        float gain = 0.0f;
        {
            vst3host::Plugin plugin (build.binary.getFullPathName());
            ASSERT_TRUE (plugin.ready());
            ASSERT_TRUE (plugin.startProcessing (48000.0, 512));

            // Lower case is ours too, and accepted without a word; the others are ignored so.
            for (const char* root : { "PARAMETERS", "DORVIX", "dorvi" })
                plugin.setState (chunks::withTrailer (chunks::dorvi (-7.25f, 0.0f, root), 0));

            gain = plugin.measureGain();
        }
        const auto logged = capture.text();

        EXPECT_FLOAT_EQ (gain, static_cast<float> (std::pow (10.0, -7.25 / 20.0)));
        EXPECT_EQ (logged, juce::String()) << "the host's standard error";
    }
}

TEST (EndToEndInstall, InstalledBinaryCarriesNoTestRig)
{
    // Texts that only JUCE's hosting code, its assertion log and its leak detector put into a
    // binary. Described rather than printed: ctest reads the leak report's words as a failure.
    const std::pair<const char*, const char*> rig[] {
        { "VST3PluginFormat", "VST3 hosting" },
        { "LV2PluginFormat", "LV2 hosting" },
        { "JUCE Assertion failure", "assertion logging" },
        { "juce_LeakedObjectDetector.h", "leak checks" },
    };

    for (const auto& build : kBuilds)
    {
        SCOPED_TRACE (build.name);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (build.binary.loadFileAsData (bytes)) << build.binary.getFullPathName() << " is missing; " << kHowToBuild;

        for (const auto& [text, what] : rig)
            EXPECT_EQ (contains (bytes, text), build.isTestBuild) << what;
    }
}

// JUCE loads Xlib when it opens a window; nothing of ours may link it, or a command-line tool on
// a server without X (and a plug-in scanned there) would not load at all.
TEST (EndToEndInstall, NoBinaryNeedsAnXLibraryToLoad)
{
    const juce::File binaries[] { juce::File (DORVI_RENDER_BINARY), juce::File (DORVI_VST3_BINARY),
                                  juce::File (DORVI_LV2_BUNDLE).getChildFile ("libDORVI.so"),
                                  juce::File (DORVI_STANDALONE_BINARY), juce::File (DORVI_INSTALL_VST3_BINARY) };

    for (const auto& binary : binaries)
    {
        ASSERT_TRUE (binary.existsAsFile()) << binary.getFullPathName();
        const auto ldd = runCommand ("/usr/bin/ldd", { binary.getFullPathName() });
        ASSERT_EQ (ldd.exitCode, 0) << ldd.err;
        EXPECT_FALSE (ldd.out.contains ("libX")) << binary.getFileName() << " needs:\n" << ldd.out;
    }
}

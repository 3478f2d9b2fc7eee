// dorvi-render never hands over a wrong file: what it writes is proven before it takes its name,
// and what it reads is refused when it holds less than its header promises.

#include "support/ChunkFiles.h"
#include "support/RenderFiles.h"

#include <csignal>

namespace
{
using RenderIntegrity = RenderFolder;

} // namespace

TEST_F (RenderIntegrity, ThirtyTwoBitIntegerFilesAreWrittenAsIntegers)
{
    const auto samples = noise24 (2 * 4800);
    const auto data = pcmBytes (samples, 4, false);

    struct Case
    {
        const char* name;
        std::string bytes;
    };

    const Case cases[] {
        { "plain.wav", riffFile ({ fmtChunk (1, 2, 48000, 32), { "data", data } }) },
        { "extensible.wav", riffFile ({ fmtChunk (1, 2, 48000, 32, 0x3u), { "data", data } }) },
        { "plain.aiff",
          aiffFile ({ commChunk (2, 4800, 32, 48000), { "SSND", std::string (8, '\0') + pcmBytes (samples, 4, true) } }) },
    };

    for (const auto& c : cases)
    {
        writeBytes (file (c.name), c.bytes);
        const auto out = file (juce::String ("out-") + c.name);

        const auto copied = render ({ path (c.name), out.getFullPathName() });
        ASSERT_EQ (copied.exitCode, 0) << c.name << ": " << copied.err;

        // The format chunk says what the data holds: integers, as the input's did.
        EXPECT_EQ (*findChunk (chunksOf (out), juce::String (c.name).endsWith (".wav") ? "fmt " : "COMM"),
                   *findChunk (chunksOf (file (c.name)), juce::String (c.name).endsWith (".wav") ? "fmt " : "COMM"))
            << c.name;

        // Another program reads back every sample as it went in.
        EXPECT_TRUE (decodedBySox (out, file ("out.raw")) == decodedBySox (file (c.name), file ("in.raw"))) << c.name;

        const auto lowered = renderJson ({ out.getFullPathName(), "--trim", "-6" });
        const auto input = renderJson ({ path (c.name) });
        EXPECT_NEAR (static_cast<double> (lowered["overall"]["truePeakDbtp"]),
                     static_cast<double> (input["overall"]["truePeakDbtp"]) - 6.0, 0.01)
            << c.name;
    }
}

TEST_F (RenderIntegrity, AFullDiskLeavesNothingUnderAnyNameAndSaysSo)
{
    writeAudio (file ("in.wav"), noiseFile ({ ".wav", 24, false, "" }, 2, 3 * 48000));
    writeAudio (file ("in.flac"), noiseFile ({ ".flac", 24, false, "" }, 2, 3 * 48000));

    // A file-size limit fails a write the way a full disk does; the signal that would stop the
    // program at the limit is ignored here and in the child, as on a disk that is simply full.
    std::signal (SIGXFSZ, SIG_IGN);

    for (const char* name : { "in.wav", "in.flac" })
    {
        const auto out = file ("full" + juce::String (name).fromLastOccurrenceOf (".", true, false));
        ASSERT_EQ (render ({ path (name), out.getFullPathName(), "--trim", "-1" }).exitCode, 0);
        const auto size = out.getSize();
        ASSERT_TRUE (out.deleteFile());
        const auto before = filesInFolder();

        // The first kilobyte, the middle, a buffer short and a byte short of the end (the limit
        // holds for standard error too: it must take the message).
        for (const auto limit : { juce::int64 { 1024 }, size / 2, size - 600 * 1024, size - 1 })
        {
            const auto result = runCommand ("/usr/bin/prlimit", { "--fsize=" + juce::String (limit), "--", DORVI_RENDER_BINARY,
                                                                  path (name), out.getFullPathName(), "--trim", "-1" });
            const auto what =
                juce::String (name) + " with a limit of " + juce::String (limit) + " bytes of " + juce::String (size);
            EXPECT_EQ (result.exitCode, 1) << what << ": " << result.err;
            EXPECT_TRUE (result.err.contains ("cannot write") && result.err.contains ("File too large"))
                << what << ": " << result.err;
            // The file the user asked for, not the hidden temporary one behind it.
            EXPECT_TRUE (result.err.contains ("'" + out.getFullPathName() + "'")) << what << ": " << result.err;
            EXPECT_EQ (filesInFolder(), before) << what;
        }
    }

    std::signal (SIGXFSZ, SIG_DFL);
}

TEST_F (RenderIntegrity, AStoppedBatchKeepsTheFilesItCompletedAndSaysWhich)
{
    ASSERT_TRUE (file ("out").createDirectory());
    writeAudio (file ("a.wav"), noiseFile ({ ".wav", 16, false, "" }, 2, 48000));
    writeAudio (file ("long.wav"), noiseFile ({ ".wav", 24, false, "" }, 2, 180 * 48000));

    // SIGTERM as soon as the short file has its name, while the long one is still running.
    const auto result = runCommand (
        "/bin/sh", { "-c",
                     "\"$0\" \"$1/a.wav\" \"$1/long.wav\" --out-dir \"$1/out\" --target-lufs -23 & pid=$!; "
                     "while kill -0 $pid && [ ! -e \"$1/out/a.wav\" ]; do sleep 0.01; done; kill -TERM $pid; wait $pid; echo $?",
                     DORVI_RENDER_BINARY, folder.getFullPathName() });

    EXPECT_EQ (result.out.trim(), "143") << "stopped by SIGTERM: " << result.err;
    EXPECT_TRUE (result.err.contains ("stopped by a signal; these files were complete and are kept:\n  "
                                      + file ("out/a.wav").getFullPathName() + "\n"))
        << result.err;
    EXPECT_FALSE (result.err.contains ("long.wav")) << result.err;

    juce::StringArray names;
    for (const auto& f : file ("out").findChildFiles (juce::File::findFiles, false, "*"))
        names.add (f.getFileName());
    EXPECT_EQ (names.joinIntoString (", "), "a.wav") << "no temporary file, no half of long.wav";
    EXPECT_EQ (readAudio (file ("out/a.wav")).channels.size(), 2u);
}

TEST_F (RenderIntegrity, DamagedInputsAreRefusedNeverPaddedWithSilence)
{
    writeAudio (file ("whole.wav"), noiseFile ({ ".wav", 24, false, "" }, 2, 2 * 48000));
    writeAudio (file ("whole.flac"), noiseFile ({ ".flac", 24, false, "" }, 2, 2 * 48000));
    const auto wav = readBytes (file ("whole.wav"));
    const auto flac = readBytes (file ("whole.flac"));
    const auto headerBytes = wav.size() - 2 * 48000 * 6;

    auto flipped = flac;
    flipped[flac.size() / 2] = static_cast<char> (flipped[flac.size() / 2] ^ 0x10);

    writeBytes (file ("head.wav"), wav.substr (0, 3000));
    writeBytes (file ("header-only.wav"), wav.substr (0, headerBytes));
    writeBytes (file ("head.flac"), flac.substr (0, flac.size() / 3));
    writeBytes (file ("flipped.flac"), flipped);
    writeBytes (file ("double.wav"), riffFile ({ fmtChunk (3, 2, 48000, 64), { "data", std::string (1600, '\0') } }));
    writeBytes (file ("sony.wav"),
                "riff" + std::string ("\x2e\x91\xcf\x11\xa5\xd6\x28\xdb\x04\xc1\x00\x00", 12) + std::string (64, '\0'));

    struct Case
    {
        const char* name;
        const char* message;
    };

    const Case cases[] {
        { "head.wav", "is cut short: its header promises 0:02.000, holds 0:00.0" },
        { "header-only.wav", "is cut short: its header promises 0:02.000, holds 0:00.000" },
        { "head.flac", "promises 0:02.000, holds" },
        { "flipped.flac", "is damaged" },
        { "double.wav", "64-bit float WAV files are not supported" },
        { "sony.wav", "Sony Wave64 (W64) files are not supported" },
    };

    for (const auto& c : cases)
    {
        const auto before = filesInFolder();
        const auto out = "out" + juce::String (c.name).fromLastOccurrenceOf (".", true, false);
        expectRefused ({ path (c.name), path (out) }, 1, c.message);
        expectRefused ({ path (c.name) }, 1, c.message);
        EXPECT_EQ (filesInFolder(), before) << c.name;
    }

    // In a batch each counts as failed, and the whole files still complete.
    const auto batch = render ({ path ("head.wav"), path ("whole.wav"), path ("head.flac"), "--measure", "--json" });
    EXPECT_EQ (batch.exitCode, 1);
    const auto json = juce::JSON::parse (batch.out);
    EXPECT_TRUE (json["files"][0]["error"].toString().contains ("promises 0:02.000"));
    EXPECT_TRUE (json["files"][1]["error"].isVoid()) << batch.out;
    EXPECT_TRUE (json["files"][2]["error"].toString().contains ("promises 0:02.000"));
}

TEST_F (RenderIntegrity, FilesWithoutALengthAreReadToTheirEnd)
{
    const auto samples = noise24 (2 * 12000, 5);
    const auto data = pcmBytes (samples, 3, false);
    writeBytes (file ("plain.wav"), riffFile ({ fmtChunk (1, 2, 48000, 24), { "data", data } }));

    // A pipe's writer cannot come back to the size: all ones, or a recorder's never-filled zero.
    // A last frame cut in half is not audio.
    for (const std::uint32_t unknown : { 0xffffffffu, 0u })
    {
        const auto name = "stream-" + juce::String (unknown) + ".wav";
        writeBytes (file (name),
                    riffFile ({ fmtChunk (1, 2, 48000, 24), { "data", data + "\x01\x02\x03" } }, { { 1, unknown } }));

        const auto result = render ({ path (name), path ("out.wav"), "--force" });
        ASSERT_EQ (result.exitCode, 0) << name << ": " << result.err;
        EXPECT_TRUE (result.out.contains ("0:00.250")) << result.out;
        EXPECT_TRUE (result.err.contains ("gives no length for the audio") && result.err.contains ("read to the end of the file"))
            << result.err;
        EXPECT_EQ (readBytes (file ("out.wav")), readBytes (file ("plain.wav"))) << name;
    }

    // flac writing to a pipe cannot come back to STREAMINFO: no length, no MD5 signature.
    const auto piped =
        runCommand ("/bin/sh", { "-c", "sox " + path ("plain.wav")
                                           + " -t raw - | flac --silent --force-raw-format "
                                             "--endian=little --sign=signed --channels=2 --bps=24 --sample-rate=48000 "
                                             "--stdout - | cat > "
                                           + path ("stream.flac") });
    ASSERT_EQ (piped.exitCode, 0) << piped.err;

    const auto result = render ({ path ("stream.flac"), path ("out.flac") });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.err.contains ("gives no length for the audio")) << result.err;
    EXPECT_TRUE (decodedBySox (file ("out.flac"), file ("out.raw")) == decodedBySox (file ("plain.wav"), file ("in.raw")));
    const auto length = runCommand ("/usr/bin/metaflac", { "--show-total-samples", path ("out.flac") });
    EXPECT_EQ (length.out.trim(), "12000");
}

TEST_F (RenderIntegrity, VersionIsTheProjectVersion)
{
    const auto result = render ({ "--version" });
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_EQ (result.out, "dorvi-render " JucePlugin_VersionString "\n");
}

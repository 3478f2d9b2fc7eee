// dorvi-render end to end: the built command run on generated files.

#include "support/ChunkFiles.h"
#include "support/RenderFiles.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// Each test runs in its own RenderFolder, so file(), path() and filesInFolder() refer to that
// folder.
class RenderCommand : public RenderFolder
{};
} // namespace

// Each format is written with one and then two channels and run through dorvi-render with no
// option but IN and OUT. The copy must keep bit depth, float or integer, rate and every sample.
TEST_F (RenderCommand, NeutralSettingsCopyEverySampleBitForBit)
{
    const FileKind kinds[] {
        { ".wav", 16, false, "16-bit WAV" },   { ".wav", 24, false, "24-bit WAV" },   { ".wav", 32, true, "float WAV" },
        { ".flac", 16, false, "16-bit FLAC" }, { ".flac", 24, false, "24-bit FLAC" }, { ".aiff", 24, false, "24-bit AIFF" },
    };

    for (const auto& kind : kinds)
    {
        for (int numChannels : { 1, 2 })
        {
            const auto name = juce::String (kind.name) + ", " + juce::String (numChannels) + " channel(s)";
            const auto in = file ("in" + juce::String (kind.extension)), out = file ("out" + juce::String (kind.extension));
            const auto original = noiseFile (kind, numChannels, 3000);
            writeAudio (in, original);

            const auto result = render ({ in.getFullPathName(), out.getFullPathName() });
            ASSERT_EQ (result.exitCode, 0) << name << ": " << result.err;

            const auto copy = readAudio (out);
            EXPECT_EQ (copy.bits, kind.bits) << name;
            EXPECT_EQ (copy.isFloat, kind.isFloat) << name;
            EXPECT_EQ (copy.sampleRate, 48000.0) << name;
            // An empty result from firstDifference means no sample differs.
            EXPECT_EQ (firstDifference (copy.channels, original.channels), "") << name;

            // Removing both files lets the next case write in and out again without --force, which
            // an existing OUT would otherwise need.
            in.deleteFile();
            out.deleteFile();
        }
    }
}

TEST_F (RenderCommand, SettingsReachTheSamplesFromTheFirstOne)
{
    // Two mono noise files with different seeds become the left and right of one float file, so
    // each output channel can be checked against both inputs.
    const auto l = noiseFile ({ ".wav", 32, true, "" }, 1, 2000, 3).channels[0];
    const auto r = noiseFile ({ ".wav", 32, true, "" }, 1, 2000, 4).channels[0];
    writeAudio (file ("in.wav"), AudioData { 48000.0, 32, true, { l, r } });

    const double plus6 = std::pow (10.0, 6.0 / 20.0);

    // Each setting as the stage's 2×2 matrix: left-from-left, left-from-right, right-from-left,
    // right-from-right; the audio thread runs with denormals flushed, so the expected values are
    // computed the same way.
    struct Case
    {
        juce::StringArray args;
        double m[4];
    };

    // Trim +6 dB scales both channels by 10^(6/20) ≈ 1.995. Mono takes half of each side. Balance
    // 50 leaves the right as it is and halves the left.
    const Case cases[] {
        { { "--trim", "6" }, { plus6, 0.0, 0.0, plus6 } }, { { "--invert-left" }, { -1.0, 0.0, 0.0, 1.0 } },
        { { "--invert-right" }, { 1.0, 0.0, 0.0, -1.0 } }, { { "--mono" }, { 0.5, 0.5, 0.5, 0.5 } },
        { { "--balance", "50" }, { 0.5, 0.0, 0.0, 1.0 } },
    };

    for (const auto& c : cases)
    {
        auto args = juce::StringArray { path ("in.wav"), path ("out.wav"), "--force" };
        args.addArray (c.args);
        const auto result = render (args);
        ASSERT_EQ (result.exitCode, 0) << c.args.joinIntoString (" ") << ": " << result.err;

        const auto out = readAudio (file ("out.wav"));
        ASSERT_EQ (out.channels.size(), 2u);

        // The expected values are computed with denormals flushed, as the audio thread does, so
        // tiny results match bit for bit.
        const juce::ScopedNoDenormals flushed;
        // Where the matrix has 0 for the other channel, only p·a is formed. Adding 0·b would give
        // NaN when b is infinite or NaN, and would turn a -0.0 from p·a into +0.0; either would
        // break the bitwise comparison on the special frames.
        const auto mix = [] (double p, double q, float a, float b) {
            return static_cast<float> (dorvi::exactlyEqual (q, 0.0) ? p * static_cast<double> (a)
                                                                    : p * static_cast<double> (a) + q * static_cast<double> (b));
        };

        // The first frames hold the special values; the settings apply from frame 0 with no fade.
        for (size_t i = 0; i < l.size(); ++i)
        {
            const float a = bitsToFloat (l[i]), b = bitsToFloat (r[i]);
            ASSERT_EQ (out.channels[0][i], floatBits (mix (c.m[0], c.m[1], a, b)))
                << c.args.joinIntoString (" ") << ", left frame " << i;
            // For the right channel, m[3] applies to its own sample b and m[2] to the left sample
            // a, in the order of the matrix comment above.
            ASSERT_EQ (out.channels[1][i], floatBits (mix (c.m[3], c.m[2], b, a)))
                << c.args.joinIntoString (" ") << ", right frame " << i;
        }
    }
}

TEST_F (RenderCommand, ReportsTheTruePeakBetweenTheSamples)
{
    // The quarter-rate sine's samples peak at -3.01 dBFS, while the waveform between them reaches
    // about 1.0095, 20·log10(1.0095) ≈ +0.08 dBTP.
    const auto sine = quarterRateSine (48000);
    writeAudio (file ("sine.wav"), floatFile ({ sine, sine }));
    writeAudio (file ("half.wav"), floatFile ({ sine, std::vector<float> (sine.size(), 0.0f) }));

    const auto text = render ({ path ("sine.wav") });
    ASSERT_EQ (text.exitCode, 0) << text.err;
    EXPECT_TRUE (text.out.contains ("-3.01 dBFS")) << text.out;
    EXPECT_TRUE (text.out.contains ("+0.08 dBTP")) << text.out;

    const auto json = renderJson ({ path ("half.wav") });
    EXPECT_EQ (static_cast<double> (json["overall"]["samplePeakDbfs"]), -3.01);
    EXPECT_EQ (static_cast<double> (json["overall"]["truePeakDbtp"]), 0.08);
    EXPECT_NEAR (static_cast<double> (json["overall"]["truePeak"]), 1.0095, 1e-3);
    EXPECT_EQ (static_cast<double> (json["peaks"][0]["truePeakDbtp"]), 0.08);
    // The silent right channel reports a linear true peak of 0, but no dB value, since 20·log10(0)
    // has none.
    EXPECT_TRUE (json["peaks"][1]["truePeakDbtp"].isVoid()) << "a silent channel has no level in dB";
    EXPECT_EQ (static_cast<double> (json["peaks"][1]["truePeak"]), 0.0);
    EXPECT_EQ (json["output"].isVoid(), true) << "without OUT it only measures";
    // Without OUT nothing is written: the folder still holds only the two inputs.
    EXPECT_EQ (filesInFolder(), "half.wav, sine.wav");

    // +6 dB moves both readings by 6 dB; a float file keeps the overs.
    const auto loud = renderJson ({ path ("half.wav"), path ("loud.wav"), "--trim", "6" });
    // +6 dB shifts both readings: 0.08 + 6 = 6.08 and -3.01 + 6 = 2.99. The float output keeps
    // samples above full scale, so none is counted as clipped.
    EXPECT_EQ (static_cast<double> (loud["overall"]["truePeakDbtp"]), 6.08);
    EXPECT_EQ (static_cast<double> (loud["overall"]["samplePeakDbfs"]), 2.99);
    EXPECT_EQ (static_cast<int> (loud["clippedSamples"]), 0) << "float files are not clipped";
}

TEST_F (RenderCommand, IntegerOutputBeyondFullScaleIsClippedAndCounted)
{
    // The 16-bit samples sit in the top bits of a 32-bit int, so 0x40000000 is half scale. +12 dB
    // multiplies by about 3.98: ±0.5 become about ±1.99 and clip to the largest 16-bit codes,
    // 0x7fff0000 and 0x80000000. 0x10000000, 0.125, becomes about 0.498 and fits, so 2 samples are
    // counted.
    AudioData loud { 48000.0, 16, false, { { 0x40000000, -0x40000000, 0x10000000, 0 } } };
    writeAudio (file ("in.wav"), loud);

    const auto result = render ({ path ("in.wav"), path ("out.wav"), "--trim", "12" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.err.contains ("2 samples were beyond full scale")) << result.err;

    const auto out = readAudio (file ("out.wav"));
    ASSERT_EQ (out.channels.size(), 1u);
    EXPECT_EQ (out.channels[0][0], 0x7fff0000);
    EXPECT_EQ (out.channels[0][1], static_cast<int> (0x80000000));

    // A 32-bit file's full scale rounds to 1.0 as a float: written back as full scale, but it
    // never was beyond it.
    const std::vector<std::int32_t> full { 0x7fffffff, static_cast<std::int32_t> (0x80000000), 0x7fffff80, 0 };
    // The 32-bit integer WAV is built chunk by chunk. A float's 24-bit significand rounds (2^31 -
    // 1)/2^31 up to 1.0, the case the comment above describes.
    writeBytes (file ("full32.wav"), riffFile ({ fmtChunk (1, 1, 48000, 32), { "data", pcmBytes (full, 4, false) } }));
    const auto neutral = render ({ path ("full32.wav"), path ("full32-out.wav") });
    ASSERT_EQ (neutral.exitCode, 0) << neutral.err;
    EXPECT_FALSE (neutral.err.contains ("beyond full scale")) << neutral.err;
    EXPECT_EQ (readAudio (file ("full32-out.wav")).channels[0][0], 0x7fffffff);
}

TEST_F (RenderCommand, StateFilesCarryTheSettings)
{
    writeAudio (file ("in.wav"), noiseFile ({ ".wav", 24, false, "" }, 2, 500));

    // The settings are saved to a.dorvi while the file is measured, with no OUT.
    const auto saved =
        renderJson ({ path ("in.wav"), "--trim", "-3.5", "--mono", "--invert-right", "--save-state", path ("a.dorvi") });
    ASSERT_TRUE (file ("a.dorvi").existsAsFile());

    juce::MemoryBlock chunk;
    file ("a.dorvi").loadFileAsData (chunk);
    ASSERT_GT (chunk.getSize(), 9u);
    // The chunk starts with the magic juce::AudioProcessor::copyXmlToBinary writes, the same
    // format the next test decodes with getXmlFromBinary.
    EXPECT_EQ (std::memcmp (chunk.getData(), "VC2!", 4), 0) << "a host's state chunk";

    // Loaded settings apply; options given beside them take precedence.
    const auto loaded = renderJson ({ path ("in.wav"), "--state", path ("a.dorvi"), "--balance", "-20" });
    EXPECT_EQ (static_cast<double> (loaded["settings"]["trimDb"]), -3.5);
    EXPECT_TRUE (static_cast<bool> (loaded["settings"]["mono"]));
    EXPECT_TRUE (static_cast<bool> (loaded["settings"]["invertRight"]));
    EXPECT_FALSE (static_cast<bool> (loaded["settings"]["invertLeft"]));
    EXPECT_EQ (static_cast<double> (loaded["settings"]["balance"]), -20.0);
    // Loading the state alone must measure the same true peak as the run that saved it, so the
    // settings reach the audio and not only the report.
    EXPECT_EQ (saved["overall"]["truePeak"],
               renderJson ({ path ("in.wav"), "--state", path ("a.dorvi") })["overall"]["truePeak"]);
}

TEST_F (RenderCommand, DamagedStateValuesAreRefusedNeverClamped)
{
    writeAudio (file ("in.wav"), noiseFile ({ ".wav", 24, false, "" }, 2, 500));
    ASSERT_EQ (render ({ path ("in.wav"), "--trim", "-3.5", "--save-state", path ("good.dorvi") }).exitCode, 0);

    juce::MemoryBlock saved;
    ASSERT_TRUE (file ("good.dorvi").loadFileAsData (saved));
    // The saved chunk decodes to XML whose children carry id and value attributes; a null result
    // ends the test.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_NE (xml, nullptr);

    struct Case
    {
        const char* id;
        const char* value;
        const char* message;
    };

    const Case cases[] {
        { "trim", "100", "trim=\"100\" is outside -24 to 24" },
        { "trim", "abc", "trim=\"abc\" is not a number" },
        { "trim", "nan", "trim=\"nan\" is not a number" },
        { "trim", "inf", "trim=\"inf\" is not a number" },
        { "trim", "-3,5", "trim=\"-3,5\" is not a number" },
        { "trim", "", "trim=\"\" is not a number" },
        { "balance", "-101", "balance=\"-101\" is outside -100 to 100" },
        { "invL", "2", "invL=\"2\" is neither 0 nor 1" },
        { "mono", "0.5", "mono=\"0.5\" is neither 0 nor 1" },
    };

    for (const auto& c : cases)
    {
        // Each case edits a fresh copy, so only one value is damaged at a time; every child whose
        // id matches gets it.
        juce::XmlElement edited (*xml);
        for (auto* parameter : edited.getChildIterator())
            if (parameter->getStringAttribute ("id") == c.id)
                parameter->setAttribute ("value", c.value);

        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (edited, chunk);
        ASSERT_TRUE (file ("edited.dorvi").replaceWithData (chunk.getData(), chunk.getSize()));

        // A refused run must leave the folder as it was, with no OUT and no other new file.
        const auto before = filesInFolder();
        expectRefused ({ path ("in.wav"), path ("out.wav"), "--state", path ("edited.dorvi") }, 1, c.message);
        EXPECT_EQ (filesInFolder(), before) << c.id << "=" << c.value;
    }

    // What the plug-in itself writes reads back as it was.
    EXPECT_EQ (static_cast<double> (renderJson ({ path ("in.wav"), "--state", path ("good.dorvi") })["settings"]["trimDb"]),
               -3.5);
}

TEST_F (RenderCommand, ForceReplacesAnExistingOutput)
{
    writeAudio (file ("in.wav"), noiseFile ({ ".wav", 16, false, "" }, 2, 500));
    // The existing OUT is plain text, not audio, and --force replaces it anyway.
    file ("out.wav").replaceWithText ("old");

    const auto result = render ({ path ("in.wav"), path ("out.wav"), "--force" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (readAudio (file ("out.wav")).channels, readAudio (file ("in.wav")).channels);
    // Exactly two files remain, so nothing else is left behind in the folder.
    EXPECT_EQ (filesInFolder(), "in.wav, out.wav");
}

TEST_F (RenderCommand, BadInputIsRefusedWithAReasonAndNothingIsLost)
{
    writeAudio (file ("in.wav"), noiseFile ({ ".wav", 24, false, "" }, 2, 1000));
    writeAudio (file ("three.wav"), noiseFile ({ ".wav", 24, false, "" }, 3, 100));
    file ("text.wav").replaceWithText ("not audio at all");
    file ("taken.wav").replaceWithText ("keep me");
    file ("junk.dorvi").replaceWithText ("<DORVI/>");

    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* message;
    };

    // In this table, exit 2 goes with faulty arguments, options and names, and exit 1 with files
    // that are missing, unreadable, unsuitable or cannot be created. Naming the input as OUT is
    // refused even with --force, and --trim=-30 is read like --trim -30.
    const Case cases[] {
        { { path ("missing.wav"), path ("out.wav") }, 1, "no such file" },
        { { path ("text.wav"), path ("out.wav") }, 1, "is not a WAV, AIFF or FLAC file" },
        { { path ("three.wav"), path ("out.wav") }, 1, "has 3 channels; only mono and stereo" },
        { { folder.getFullPathName(), path ("out.wav") }, 1, "is a folder" },
        { { path ("in.wav"), path ("out.wav"), "--trim", "24.5" }, 2, "--trim must be between -24 and +24 dB (got 24.5)" },
        { { path ("in.wav"), path ("out.wav"), "--trim=-30" }, 2, "--trim must be between -24 and +24 dB" },
        { { path ("in.wav"), path ("out.wav"), "--trim", "loud" }, 2, "--trim needs a number" },
        { { path ("in.wav"), path ("out.wav"), "--trim" }, 2, "--trim needs a value" },
        { { path ("in.wav"), path ("out.wav"), "--balance", "101" }, 2, "--balance must be between -100 and +100" },
        { { path ("in.wav"), path ("out.wav"), "--balance", "nan" }, 2, "--balance needs a number" },
        { { path ("in.wav"), path ("in.wav") }, 2, "is the input file" },
        { { path ("in.wav"), path ("in.wav"), "--force" }, 2, "is the input file" },
        { { path ("in.wav"), path ("taken.wav") }, 2, "exists; add --force to replace it" },
        { { path ("in.wav"), path ("out.flac") }, 2, "OUT must be named like a WAV file" },
        { { path ("in.wav"), path ("out.wav"), "--louder" }, 2, "unknown option '--louder'" },
        { { path ("in.wav"), path ("out.wav"), path ("more.wav") }, 2, "too many file names" },
        { {}, 2, "no input file given" },
        { { path ("in.wav"), path ("nowhere/out.wav") }, 1, "cannot create a file in" },
        { { path ("in.wav"), path ("out.wav"), "--state", path ("junk.dorvi") }, 1, "is not a DORVI state chunk" },
        { { path ("in.wav"), path ("out.wav"), "--state", path ("none.dorvi") }, 1, "no such file" },
        { { path ("in.wav"), path ("out.wav"), "--save-state", path ("taken.wav") }, 2, "exists; add --force" },
        // Fails after OUT is complete under its temporary name: neither file appears.
        { { path ("in.wav"), path ("out.wav"), "--save-state", path ("nowhere/a.dorvi") }, 1, "cannot create a file in" },
    };

    // Taken once before the loop, so every case is compared with the same starting folder and
    // input bytes.
    const auto before = filesInFolder();
    const auto inputBytes = file ("in.wav").loadFileAsString();

    for (const auto& c : cases)
    {
        expectRefused (c.args, c.exitCode, c.message);
        const auto name = c.args.joinIntoString (" ");
        EXPECT_EQ (filesInFolder(), before) << name;
        EXPECT_EQ (file ("in.wav").loadFileAsString(), inputBytes) << name;
        EXPECT_EQ (file ("taken.wav").loadFileAsString(), "keep me") << name;
    }
}

TEST_F (RenderCommand, AFileNameThatIsNotUtf8IsRefusedAsSuch)
{
    // A Latin-1 name, as an old card reader or archive leaves it: "caf\xe9.wav".
    writeAudio (file ("in.wav"), noiseFile ({ ".wav", 16, false, "" }, 1, 100));
    // sh -c receives the paths as $0 and $1. printf turns the octal escape into one raw byte of
    // the name, so the file on disk is named with bytes that are not UTF-8.
    const auto copied = runCommand (
        "/bin/sh", { "-c", "cp \"$0\" \"$(printf '%s/caf\\351.wav' \"$1\")\"", path ("in.wav"), folder.getFullPathName() });
    ASSERT_EQ (copied.exitCode, 0) << copied.err;

    // exec replaces the shell, so the exit code read is dorvi-render's own.
    const auto result = runCommand ("/bin/sh", { "-c", "exec \"$0\" \"$(printf '%s/caf\\351.wav' \"$1\")\" \"$1/out.wav\"",
                                                 DORVI_RENDER_BINARY, folder.getFullPathName() });
    EXPECT_EQ (result.exitCode, 2) << result.err;
    // The refusal shows that byte escaped as \xe9, so the message itself stays readable text.
    EXPECT_TRUE (result.err.contains ("caf\\xe9.wav' is not UTF-8 text")) << result.err;
    EXPECT_FALSE (file ("out.wav").exists());
}

TEST_F (RenderCommand, HelpAndTheManualListEveryOption)
{
    const auto result = render ({ "--help" });
    EXPECT_EQ (result.exitCode, 0);

    // The manual's one source, as man reads it: an option stands as \fB\-\-name\fR.
    const auto manual = juce::File (DORVI_SOURCE_DIR "/render/dorvi-render.1").loadFileAsString();
    // The manual must begin with a roff comment line.
    ASSERT_TRUE (manual.startsWith (".\\\"")) << "roff";

    for (const char* option :
         { "--trim",        "--invert-left", "--invert-right",   "--mono",        "--balance", "--state",   "--save-state",
           "--target-lufs", "--ceiling",     "--bs1770-ceiling", "--best-effort", "--out-dir", "--measure", "--album",
           "--stems",       "--plot",        "--force",          "--json",        "--csv",     "--help",    "--version" })
    {
        EXPECT_TRUE (result.out.contains (option)) << option << " in --help";
        // In roff a hyphen is written \- and bold runs from \fB to \fR, so --trim must appear as
        // \fB\-\-trim\fR.
        EXPECT_TRUE (manual.contains ("\\fB" + juce::String (option).replace ("-", "\\-") + "\\fR"))
            << option << " in the manual";
    }

    EXPECT_TRUE (result.out.contains ("Examples:"));
    EXPECT_TRUE (result.out.contains ("man dorvi-render")) << "--help points to the manual";

    for (const char* section : { "OUTPUT FILES", "INPUT FILES", "METADATA", "EXIT STATUS", "SETS OF FILES", "EXAMPLES" })
        EXPECT_TRUE (manual.contains (".SH " + juce::String (section))) << section;

    // man itself renders it without a warning.
    const auto rendered = runCommand (
        "/bin/sh", { "-c", "MANWIDTH=80 man --warnings -l \"$0\" 2>&1 >/dev/null", DORVI_SOURCE_DIR "/render/dorvi-render.1" });
    EXPECT_TRUE (rendered.out.trim().isEmpty()) << rendered.out;
}

TEST_F (RenderCommand, JsonGivesTheTrimAsTheStepItIs)
{
    writeAudio (file ("in.wav"), noiseFile ({ ".wav", 24, false, "" }, 2, 4800));

    for (const char* trim : { "-1.41", "0.07", "23.99" })
    {
        const auto result = render ({ path ("in.wav"), "--trim", trim, "--json" });
        // The trim must appear in the JSON exactly as given, followed by a comma, so -1.41 is not
        // printed with extra digits.
        EXPECT_TRUE (result.out.contains ("\"trimDb\": " + juce::String (trim) + ",")) << result.out;
    }
}

TEST_F (RenderCommand, OnATerminalTheBarIsClearedBeforeTheReport)
{
    // Long enough for a bar; script gives the command a terminal and passes on what it shows.
    writeAudio (file ("in.wav"), noiseFile ({ ".wav", 24, false, "" }, 2, 6 * 48000));
    // script -q -e -c runs the command on a pseudo-terminal, passes on its exit code and copies
    // what the terminal showed to stdout; the typescript itself goes to /dev/null.
    const auto result =
        runCommand ("/usr/bin/script", { "-qec", juce::String (DORVI_RENDER_BINARY) + " " + path ("in.wav"), "/dev/null" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto report = result.out.indexOf ("in.wav: 24-bit WAV");
    ASSERT_GT (report, 0) << result.out;
    EXPECT_TRUE (result.out.substring (0, report).contains ("%")) << "no bar was drawn";
    // The text from the last carriage return before the report up to the report must hold no "%",
    // so the bar's last drawing was cleared rather than left beside the report.
    const auto lineStart = result.out.substring (0, report).lastIndexOfChar ('\r') + 1;
    EXPECT_FALSE (result.out.substring (lineStart, report).contains ("%")) << result.out.substring (lineStart, report);
}

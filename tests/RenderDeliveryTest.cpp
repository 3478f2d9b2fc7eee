// dorvi-render's delivery step: loudness, normalisation, batches and the picture, through the
// built command on generated signals whose loudness is known.

#include "support/RenderFiles.h"

namespace
{
// Sample rate of every generated signal: a segment of s seconds has s × 48000 frames, so 20 s is
// 960000 frames per channel.
constexpr double kRate = 48000.0;

/** A 1 kHz sine per segment (seconds, dBFS), on every channel: the signals of EBU Tech 3341
    and 3342, whose readings are defined. */
AudioData sineSegments (int numChannels, std::initializer_list<std::pair<double, double>> segments)
{
    // One buffer holds all segments back to back; every channel gets a copy of it.
    std::vector<float> x;
    for (const auto& [seconds, dbfs] : segments)
    {
        // Converts dBFS to linear peak amplitude: −23 dBFS gives 10^(−1.15) ≈ 0.0708. Minus
        // infinity gives 0, so a segment at −inf dBFS is all zeros, that is, digital silence.
        const double amplitude = std::pow (10.0, dbfs / 20.0);
        // The cast truncates, so a fractional last frame is dropped; 0.3 s gives 14400 frames.
        const auto frames = static_cast<size_t> (seconds * kRate);
        for (size_t i = 0; i < frames; ++i)
        {
            // Time is counted from the start of the whole buffer, not the segment. The sine's
            // phase therefore runs on across a level change instead of restarting at zero.
            const double t = static_cast<double> (x.size()) / kRate;
            x.push_back (static_cast<float> (amplitude * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * t)));
        }
    }
    // Copies the one buffer to numChannels channels, so stereo left and right are identical.
    return floatFile (std::vector<std::vector<float>> (static_cast<size_t> (numChannels), x));
}

/** White noise: a true peak far above its loudness, so a ceiling is what limits it. */
AudioData noise (double seconds, float amplitude)
{
    // Fixed seed 7, so every run makes the same samples and the same loudness and true-peak
    // readings.
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    // Two channels of seconds × 48000 frames. Both draw from one generator, left first, so the
    // channels differ.
    std::vector<std::vector<float>> channels (2, std::vector<float> (static_cast<size_t> (seconds * kRate)));
    for (auto& ch : channels)
        for (auto& v : ch)
            v = dist (rng);
    return floatFile (channels);
}

// Reads a report figure through juce::var's conversion to double. A void var converts to 0.
double number (const juce::var& v) { return static_cast<double> (v); }

// Empty subclass: these tests run under their own fixture name with RenderFolder's behaviour.
class RenderDelivery : public RenderFolder
{};
} // namespace

// Each case writes in.wav and reads its JSON report. Every loudness figure must be absent, merely
// present, or near a number; the text report is then checked for infinities and for "no value".
TEST_F (RenderDelivery, LoudnessOfKnownSignalsAndNoValueWhereThereIsNone)
{
    struct Case
    {
        const char* name;
        AudioData audio;
        // For each figure, empty means the report must have no value, NaN means any value, and
        // anything else is the expected reading.
        std::optional<double> integrated, range, maxMomentary, maxShortTerm;
        // Allowed difference for the figures with a number. The range case allows 1 LU; cases with
        // no numeric figure use 0.
        double tolerance;
    };

    // NaN: a value, not checked here.
    const std::optional<double> none, some = std::nan ("");
    const Case cases[] {
        // EBU Tech 3341 cases 1 and 2: a stereo sine at −23 and −33 dBFS reads as much.
        { "stereo -23", sineSegments (2, { { 20.0, -23.0 } }), -23.0, 0.0, -23.0, -23.0, 0.1 },
        { "stereo -33", sineSegments (2, { { 20.0, -33.0 } }), -33.0, 0.0, -33.0, -33.0, 0.1 },
        // Cases 3 and 4: the relative gate leaves the quiet parts out.
        { "gated", sineSegments (2, { { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 } }), -23.0, some, -23.0, -23.0, 0.1 },
        // EBU Tech 3342 case 1: 20 s at −20 and 20 s at −30 have a range of 10 LU.
        { "range", sineSegments (2, { { 20.0, -20.0 }, { 20.0, -30.0 } }), some, 10.0, -20.0, -20.0, 1.0 },
        // One channel counts once: −20 dBFS mono is −23 LUFS.
        { "mono", sineSegments (1, { { 5.0, -20.0 } }), -23.0, 0.0, -23.0, -23.0, 0.1 },
        // Under 3 s: no short-term window, so neither its maximum nor a range.
        { "one second", sineSegments (2, { { 1.0, -23.0 } }), -23.0, none, -23.0, none, 0.1 },
        { "shorter than 400 ms", sineSegments (2, { { 0.3, -23.0 } }), none, none, none, none, 0.0 },
        { "silence", sineSegments (2, { { 5.0, -std::numeric_limits<double>::infinity() } }), none, none, none, none, 0.0 },
    };

    // Every case overwrites the same in.wav, so each render reads only that case's signal.
    for (const auto& c : cases)
    {
        writeAudio (file ("in.wav"), c.audio);
        const auto json = renderJson ({ path ("in.wav") });
        // A key the report leaves out reads as a void var, which the isVoid checks depend on.
        const auto& l = json["loudness"];

        // Pairs each JSON key with its expectation, so one loop handles all four figures.
        const std::pair<const char*, std::optional<double>> figures[] { { "integratedLufs", c.integrated },
                                                                        { "rangeLu", c.range },
                                                                        { "maxMomentaryLufs", c.maxMomentary },
                                                                        { "maxShortTermLufs", c.maxShortTerm } };
        for (const auto& [key, expected] : figures)
        {
            if (! expected)
            {
                // "No value" must be an absent or void entry, never a number standing in for it,
                // such as a very low reading.
                EXPECT_TRUE (l[key].isVoid()) << c.name << ": " << key << " has no value, not " << l[key].toString();
            }
            else if (std::isnan (*expected))
            {
                // Only presence is checked here: the gated case's range and the range case's
                // integrated reading are not pinned to a number.
                EXPECT_FALSE (l[key].isVoid()) << c.name << ": " << key;
            }
            else
            {
                // If the figure were missing, number() would give 0 and miss every expected
                // reading (all −20 to −33), so a missing figure fails here too.
                EXPECT_NEAR (number (l[key]), *expected, c.tolerance) << c.name << ": " << key;
            }
        }

        // The same input rendered without --json, so the checks below read the plain text report.
        const auto text = render ({ path ("in.wav") });
        // No figure may print as infinity, even for silence. The check ignores case, so "Inf" and
        // "INF" count too.
        EXPECT_FALSE (text.out.containsIgnoreCase ("inf")) << c.name << ": " << text.out;
        // The text must say "no value" exactly when integrated, range or short-term maximum is
        // missing. The momentary maximum is left out because every case that lacks it also lacks
        // integrated.
        EXPECT_EQ (text.out.contains ("no value"), ! c.integrated || ! c.range || ! c.maxShortTerm) << c.name << ": " << text.out;
    }
}

// Each case writes out.wav and out.dorvi from a target and ceiling. The written file is measured
// again, and the saved state is replayed on the input.
TEST_F (RenderDelivery, NormalisingReachesTheTargetOrStopsAtTheCeiling)
{
    writeAudio (file ("sine.wav"), sineSegments (2, { { 20.0, -23.0 } }));
    // Noise at amplitude 0.1 has a high true peak for its loudness, so a tight ceiling stops it
    // before the target.
    writeAudio (file ("noise.wav"), noise (20.0, 0.1f));

    struct Case
    {
        const char* input;
        double target, ceiling;
        const char* decidedBy;
    };

    // The sine reads −23 LUFS at a −23 dBFS peak. Reaching −6 LUFS needs +17 dB, which puts the
    // peak near −6, above the −8 ceiling, so the ceiling decides. Reaching −16 or −30 under −1 is
    // decided by loudness.
    const Case cases[] {
        { "sine.wav", -16.0, -1.0, "loudness" },  { "sine.wav", -30.0, -1.0, "loudness" },
        { "noise.wav", -14.0, -1.0, "loudness" }, { "noise.wav", -14.0, -16.0, "ceiling" },
        { "sine.wav", -6.0, -8.0, "ceiling" },
    };

    for (const auto& c : cases)
    {
        // Label for failure messages, for example "sine.wav to -16 under -1".
        const auto name = juce::String (c.input) + " to " + juce::String (c.target) + " under " + juce::String (c.ceiling);
        // --best-effort lets a ceiling-limited case still exit 0. --force lets each case replace
        // the out.wav and out.dorvi left by the previous one.
        const juce::StringArray args { path (c.input),
                                       path ("out.wav"),
                                       "--target-lufs",
                                       juce::String (c.target),
                                       "--ceiling",
                                       juce::String (c.ceiling),
                                       "--best-effort",
                                       "--save-state",
                                       path ("out.dorvi"),
                                       "--force",
                                       "--json" };
        const auto result = render (args);
        ASSERT_EQ (result.exitCode, 0) << name << ": " << result.err;
        const auto json = juce::JSON::parse (result.out);
        const auto& n = json["normalisation"];

        EXPECT_EQ (n["decidedBy"].toString(), juce::String (c.decidedBy)) << name;
        const bool byLoudness = juce::String (c.decidedBy) == "loudness";
        // reached is true only when loudness decided the trim.
        EXPECT_EQ (static_cast<bool> (n["reached"]), byLoudness) << name;

        // The written file, measured again, is what the report says, and never over the ceiling.
        const auto written = renderJson ({ path ("out.wav") });
        // Measured afresh, the written file's true peak is at or under the ceiling in every case.
        EXPECT_LE (number (written["overall"]["truePeakDbtp"]), c.ceiling) << name;
        // The written file's integrated loudness matches what the render reported for it, within
        // 0.011 LU.
        EXPECT_NEAR (number (written["loudness"]["integratedLufs"]), number (json["loudness"]["integratedLufs"]), 0.011) << name;

        // Decided by loudness, the output is within 0.05 LU of the target; decided by the ceiling,
        // it stays below the target.
        if (byLoudness)
            EXPECT_NEAR (number (written["loudness"]["integratedLufs"]), c.target, 0.05) << name;
        else
            EXPECT_LT (number (written["loudness"]["integratedLufs"]), c.target) << name;

        // The trim is one of the parameter's steps, and the saved state gives a host the same result.
        const double trim = number (json["settings"]["trimDb"]);
        // The trim must be a whole number of hundredths of a dB: −6.97 gives −697 after × 100,
        // within 1e-3 of its rounding.
        EXPECT_NEAR (trim * 100.0, std::round (trim * 100.0), 1e-3) << name;
        // The input rendered with only the saved state, no target, must give exactly the same
        // trim.
        const auto again = renderJson ({ path (c.input), "--state", path ("out.dorvi") });
        EXPECT_EQ (number (again["settings"]["trimDb"]), trim) << name;
        EXPECT_EQ (again["overall"]["truePeak"], json["overall"]["truePeak"]) << name;

        // Only for ceiling-limited cases: the same request without --best-effort must be refused.
        if (! byLoudness)
        {
            const auto refused = render ({ path (c.input), path ("refused.wav"), "--target-lufs", juce::String (c.target),
                                           "--ceiling", juce::String (c.ceiling) });
            // Refused with exit 1, an error naming the ceiling, and no refused.wav on disk.
            EXPECT_EQ (refused.exitCode, 1) << name;
            EXPECT_TRUE (refused.err.contains ("ceiling")) << refused.err;
            EXPECT_FALSE (file ("refused.wav").exists()) << name;
        }
    }
}

// With and without --best-effort, a ceiling that no trim can meet is refused with exit 1 and
// leaves the folder as it was.
TEST_F (RenderDelivery, BestEffortMissesTheTargetButNeverTheCeiling)
{
    // Loud noise (+3.8 dBTP by BS.1770-4; +5.3 as the ceiling holds it, the reference reading
    // with its allowance for content near the top of the band) whose true peak stays above
    // -30 dBTP even at the lowest trim.
    writeAudio (file ("loud.wav"), noise (5.0, 0.9f));
    // Snapshot taken after loud.wav exists, so any output or temporary file left by a refusal
    // shows as a difference.
    const auto before = filesInFolder();

    for (const bool bestEffort : { true, false })
    {
        juce::StringArray args { path ("loud.wav"), path ("out.wav"), "--target-lufs", "-23", "--ceiling", "-30" };
        if (bestEffort)
            args.add ("--best-effort");

        // The message gives −24 dB as the trim at which the peak still reads −18.7, twelve points
        // above the −30 ceiling.
        expectRefused (args, 1, "even at a trim of -24 dB the true peak would be -18.7");
        // A second part of the refusal message: the reference reading and the ceiling it exceeds.
        expectRefused (args, 1, "dBTP (reference), above the ceiling of -30.0 dBTP");
        EXPECT_EQ (filesInFolder(), before);
    }
}

// Exit 2 covers arguments that contradict each other or are out of range. Exit 1 covers inputs
// that cannot reach the request. Neither may leave any file or folder behind.
TEST_F (RenderDelivery, RefusedCombinationsLeaveNothingBehind)
{
    writeAudio (file ("in.wav"), sineSegments (2, { { 2.0, -23.0 } }));
    writeAudio (file ("quiet.wav"), sineSegments (2, { { 2.0, -std::numeric_limits<double>::infinity() } }));
    // A stereo sine at −50 dBFS reads about −50 LUFS, so a target of 0 needs +50 dB.
    writeAudio (file ("low.wav"), sineSegments (2, { { 2.0, -50.0 } }));
    writeAudio (file ("gated.wav"), sineSegments (2, { { 2.0, -79.0 } })); // about -76 LUFS: under the absolute gate
    // 0.3 s is shorter than one 400 ms block, so there is no integrated loudness.
    writeAudio (file ("short.wav"), sineSegments (2, { { 0.3, -20.0 } }));

    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* message;
    };

    const Case cases[] {
        { { path ("in.wav"), path ("out.wav"), "--target-lufs", "-16", "--trim", "2" }, 2, "leave out --trim" },
        { { path ("in.wav"), path ("out.wav"), "--ceiling", "-1" }, 2, "--ceiling applies only with --target-lufs" },
        { { path ("in.wav"), path ("out.wav"), "--best-effort" }, 2, "--best-effort applies only with --target-lufs" },
        { { path ("in.wav"), path ("out.wav"), "--target-lufs", "-70" }, 2, "--target-lufs must be between -60 and 0 LUFS" },
        { { path ("in.wav"), path ("out.wav"), "--target-lufs", "-16", "--ceiling", "1" }, 2, "--ceiling must be between" },
        { { path ("in.wav"), "--json", "--csv" }, 2, "choose one report format" },
        { { path ("in.wav"), "--out-dir", path ("d"), "--measure" }, 2, "give one of them" },
        { { path ("in.wav"), path ("quiet.wav"), "--out-dir", path ("d"), "--save-state", path ("s.dorvi") }, 2, "--save-state" },
        { { path ("in.wav"), "--out-dir", path ("d"), "--plot", "a.png" }, 2, "--plot takes no file name" },
        { { path ("in.wav"), "--plot" }, 2, "--plot needs a file name" },
        { { path ("in.wav"), path ("out.wav"), "--plot=a.jpg" }, 2, "name it FILE.png" },
        { { path ("in.wav"), path ("in.wav"), path ("quiet.wav"), "--out-dir", path ("d") }, 2, "two inputs are named" },
        { { path ("in.wav"), "--out-dir", path ("in.wav") }, 2, "is a file, not a folder" },
        { { path ("in.wav"), path ("out.wav"), "--plot", path ("in.wav") + ".png", "--save-state", path ("in.wav.png") },
          2,
          "name the same file" },
        // Out of reach: said plainly, exit 1, nothing written.
        { { path ("low.wav"), path ("out.wav"), "--target-lufs", "0", "--plot" }, 1, "beyond the trim's" },
        { { path ("quiet.wav"), path ("out.wav"), "--target-lufs", "-23" },
          1,
          "no integrated loudness (the input is digital silence)" },
        { { path ("gated.wav"), path ("out.wav"), "--target-lufs", "-23" },
          1,
          "no integrated loudness (every 400 ms of the input is below the -70 LUFS absolute gate)" },
        { { path ("short.wav"), path ("out.wav"), "--target-lufs", "-23" },
          1,
          "no integrated loudness (the input is shorter than 0.4 s)" },
        { { path ("in.wav"), path ("out.wav"), "--target-lufs", "-10", "--ceiling", "-20" }, 1, "allows at most" },
    };

    // Taken after every input is written. An output, plot, state file or the d folder made by any
    // case would change the listing.
    const auto before = filesInFolder();

    for (const auto& c : cases)
    {
        expectRefused (c.args, c.exitCode, c.message);
        // The joined command line labels each case.
        const auto name = c.args.joinIntoString (" ");
        EXPECT_EQ (filesInFolder(), before) << name;
    }
}

// A batch of four into out with a target and --plot. c.wav fails while the others are written;
// then the same inputs are measured only.
TEST_F (RenderDelivery, BatchSkipsADamagedFileAndCompletesTheOthers)
{
    ASSERT_TRUE (file ("in").createDirectory());
    writeAudio (file ("in/a.wav"), sineSegments (2, { { 5.0, -20.0 } }));
    writeAudio (file ("in/b.flac"), noiseFile ({ ".flac", 24, false, "" }, 1, 96000));
    // Starts with the RIFF tag but holds text, so it is refused as not audio.
    file ("in/c.wav").replaceWithText ("RIFF, but not audio");
    // A one-second mono sine at −30 dBFS: about −33 LUFS before the −23 target.
    writeAudio (file ("in/d.wav"), sineSegments (1, { { 1.0, -30.0 } }));

    const juce::StringArray inputs { path ("in/a.wav"), path ("in/b.flac"), path ("in/c.wav"), path ("in/d.wav") };
    ASSERT_TRUE (file ("out").createDirectory());

    auto args = inputs;
    // --plot without a name draws one PNG per input in the output folder, named after the input.
    args.addArray ({ "--out-dir", path ("out"), "--target-lufs", "-23", "--plot", "--json" });
    const auto result = render (args);

    // One failed file makes the whole batch exit 1, even though the other files complete.
    EXPECT_EQ (result.exitCode, 1) << "c.wav is not audio: " << result.err;
    EXPECT_TRUE (result.err.contains ("c.wav")) << result.err;

    const auto json = juce::JSON::parse (result.out);
    // The report keeps an entry for each input, the failed one included, in input order.
    ASSERT_EQ (json["files"].size(), 4);
    EXPECT_EQ (static_cast<int> (json["failed"]), 1);

    // Only a and b are checked against the target; d.wav's figures are not checked here.
    for (int i : { 0, 1 })
    {
        const auto& entry = json["files"][i];
        EXPECT_TRUE (entry["error"].isVoid()) << entry["error"].toString();
        EXPECT_NEAR (number (entry["loudness"]["integratedLufs"]), -23.0, 0.05) << inputs[i];
        EXPECT_TRUE (entry["normalisation"]["reached"]);
    }

    EXPECT_TRUE (json["files"][2]["error"].toString().contains ("is not a WAV, AIFF or FLAC file"));
    // Each output keeps its input's channel count and extension.
    EXPECT_EQ (readAudio (file ("out/a.wav")).channels.size(), 2u);
    EXPECT_EQ (readAudio (file ("out/b.flac")).channels.size(), 1u);
    EXPECT_TRUE (file ("out/a.png").existsAsFile());
    EXPECT_TRUE (file ("out/b.png").existsAsFile());
    EXPECT_EQ (readAudio (file ("out/d.wav")).channels.size(), 1u);

    juce::StringArray names;
    for (const auto& f : file ("out").findChildFiles (juce::File::findFiles, false, "*"))
        names.add (f.getFileName());
    // Sorted so the comparison does not depend on listing order. c has neither an output nor a
    // plot.
    names.sort (false);
    EXPECT_EQ (names.joinIntoString (", "), "a.png, a.wav, b.flac, b.png, d.png, d.wav") << "no temporary file left";

    // Measuring only: a table, or CSV with one line per file, and nothing written.
    const auto measured = render ({ path ("in/a.wav"), path ("in/b.flac"), "--measure", "--csv" });
    EXPECT_EQ (measured.exitCode, 0) << measured.err;
    const auto lines = juce::StringArray::fromLines (measured.out.trimEnd());
    ASSERT_EQ (lines.size(), 3) << measured.out;
    EXPECT_TRUE (lines[0].startsWith ("input,output,error,integrated_lufs"));
    // a.wav is a stereo sine at −20 dBFS, so it reads −20.00 LUFS; the surrounding commas pin it
    // as a whole field.
    EXPECT_TRUE (lines[1].contains ("a.wav") && lines[1].contains (",-20.00,")) << lines[1];

    // Without a format, measuring prints a table. c.wav fails, so the summary counts 1 of 2 and
    // the exit is 1.
    const auto table = render ({ path ("in/a.wav"), path ("in/c.wav"), "--measure" });
    EXPECT_EQ (table.exitCode, 1);
    EXPECT_TRUE (table.out.contains ("1 of 2 files done, 1 failed")) << table.out;
}

// Each case is a clash that shows only across the batch's outputs. All must be refused with exit 2
// before any file is written, and out/z.wav keeps its text.
TEST_F (RenderDelivery, EveryOutputNameOfABatchIsCheckedBeforeAnyFileRuns)
{
    ASSERT_TRUE (file ("in").createDirectory());
    ASSERT_TRUE (file ("out").createDirectory());
    for (const auto* name : { "in/a.wav", "in/x.wav", "in/x.aiff", "in/z.wav" })
        writeAudio (file (name), noiseFile ({ ".wav", 24, false, "" }, 2, 4800));
    // An existing output holding text, which every refused case must leave untouched.
    file ("out/z.wav").replaceWithText ("keep me");

    struct Case
    {
        juce::StringArray args;
        const char* message;
    };

    // x.wav and x.aiff share the stem x, so with --plot both would draw x.png, and --force does
    // not allow it. z.wav clashes with the existing out/z.wav unless --force is given. Writing
    // into in would overwrite an input.
    const Case cases[] {
        { { path ("in/a.wav"), path ("in/x.wav"), path ("in/x.aiff"), "--out-dir", path ("out"), "--plot" },
          "'x.wav' and 'x.aiff' would both write" },
        { { path ("in/a.wav"), path ("in/x.wav"), path ("in/x.aiff"), "--out-dir", path ("out"), "--plot", "--force" },
          "'x.wav' and 'x.aiff' would both write" },
        { { path ("in/a.wav"), path ("in/z.wav"), "--out-dir", path ("out") }, "exists; add --force to replace it" },
        { { path ("in/a.wav"), path ("in/x.wav"), "--out-dir", path ("in"), "--force" }, "is the input file" },
    };

    for (const auto& c : cases)
    {
        expectRefused (c.args, 2, c.message);
        // Top level still holds only the two folders.
        EXPECT_EQ (filesInFolder(), "in, out") << c.args.joinIntoString (" ");

        juce::StringArray names;
        for (const auto& f : file ("out").findChildFiles (juce::File::findFiles, false, "*"))
            names.add (f.getFileName());
        EXPECT_EQ (names.joinIntoString (", "), "z.wav") << c.args.joinIntoString (" ") << ": nothing ran";
        // All four inputs remain in the input folder.
        EXPECT_EQ (file ("in").findChildFiles (juce::File::findFiles, false, "*").size(), 4);
    }

    EXPECT_EQ (file ("out/z.wav").loadFileAsString(), "keep me");
}

// A sine steps from −30 to −20 dBFS and is rendered with a −23 target and a named plot. The
// picture's size is checked, and each drawn element must leave pixels of its colour in its own
// area.
TEST_F (RenderDelivery, PlotShowsTheCurvesTheLinesAndTheFigures)
{
    writeAudio (file ("in.wav"), sineSegments (2, { { 4.0, -30.0 }, { 4.0, -20.0 } }));
    const auto result = render ({ path ("in.wav"), path ("out.wav"), "--target-lufs", "-23", "--plot", path ("p.png") });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.out.contains ("drew " + path ("p.png")));

    const auto image = juce::ImageFileFormat::loadFrom (file ("p.png"));
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1200);
    EXPECT_EQ (image.getHeight(), 500);

    // Count the pixels of each drawn colour: the loudness line, the peak area, the ceiling line
    // and the white figures in the corner are all there.
    const auto count = [&] (juce::Colour colour, juce::Rectangle<int> area) {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                if (std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                        + std::abs (p.getBlue() - colour.getBlue())
                    < 60)
                    ++n;
            }
        return n;
    };

    // The plot spans x 80–860 and y 48–438; the figures panel sits to its right from x 872.
    const juce::Rectangle<int> plot (80, 48, 780, 390), figures (872, 48, 318, 180);
    EXPECT_GT (count (juce::Colour (0xFF3CC8B4), plot), 400) << "short-term line";
    EXPECT_GT (count (juce::Colour (0xFFFF6A4D), plot), 100) << "ceiling line";
    EXPECT_GT (count (juce::Colour (0xFFE9E4D8), figures), 200) << "figures beside the plot";
    // Shrunk by 40 pixels at top and bottom to y 88–398, so edge labels do not count. No pixel
    // inside may be near the figures' colour.
    EXPECT_EQ (count (juce::Colour (0xFFE9E4D8), plot.reduced (0, 40)), 0) << "nothing white over the curves";
    // The strip below the plot, y 440 to 500, across the full width.
    EXPECT_GT (count (juce::Colour (0xFF82908F), { 0, 440, 1200, 60 }), 100) << "time axis labels";
}

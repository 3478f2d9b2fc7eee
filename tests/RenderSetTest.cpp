// Sets of files in dorvi-render: one trim for an album or for the stems of a mix, so their
// balance is kept; the set's loudness held against a concatenation and a sum made by sox and
// measured by ffmpeg.

#include "support/RenderFiles.h"

namespace
{
class RenderSet : public RenderFolder
{
protected:
    /** A file made by sox: seconds of a signal (sox's synth arguments) at a gain in dB. */
    void make (const juce::String& name, double seconds, const juce::String& signal, double gainDb, int channels = 2,
               int rate = 48000)
    {
        juce::StringArray args { "-R", "-n",        "-r",    juce::String (rate),   "-c", juce::String (channels), "-b",
                                 "24", path (name), "synth", juce::String (seconds) };
        args.addArray (juce::StringArray::fromTokens (signal, " ", ""));
        args.addArray ({ "vol", juce::String (gainDb) + "dB" });
        const auto made = runCommand ("/usr/bin/sox", args);
        ASSERT_EQ (made.exitCode, 0) << made.err;
    }

    /** Integrated loudness by ffmpeg's ebur128 filter (to 0.1 LU, as it prints it). */
    double ffmpegLufs (const juce::String& name)
    {
        const auto r = runCommand ("/usr/bin/ffmpeg",
                                   { "-nostats", "-nostdin", "-i", path (name), "-af", "ebur128=peak=true", "-f", "null", "-" });
        const auto summary = r.err.fromLastOccurrenceOf ("Integrated loudness:", false, false);
        return summary.fromFirstOccurrenceOf ("I:", false, false).trim().getDoubleValue();
    }

    juce::var measure (const juce::StringArray& names, const juce::StringArray& extra = {})
    {
        juce::StringArray args;
        for (const auto& n : names)
            args.add (path (n));
        args.addArray (extra);
        args.addArray ({ "--measure", "--json" });
        const auto r = render (args);
        EXPECT_EQ (r.exitCode, 0) << r.err;
        return juce::JSON::parse (r.out);
    }

    juce::StringArray namesIn (const juce::String& folderName) const
    {
        juce::StringArray names;
        for (const auto& f : file (folderName).findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());
        for (const auto& f : file (folderName).findChildFiles (juce::File::findFiles, false, ".*"))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }
};

double lufsOf (const juce::var& file) { return static_cast<double> (file["loudness"]["integratedLufs"]); }
} // namespace

TEST_F (RenderSet, AnAlbumKeepsItsBalanceAndReadsAsOneProgramme)
{
    make ("single.wav", 12.0, "pinknoise", -18.0);
    make ("interlude.wav", 8.0, "pinknoise", -24.0);

    const auto result = render (
        { path ("single.wav"), path ("interlude.wav"), "--album", "--out-dir", path ("out"), "--target-lufs", "-23", "--json" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    const auto json = juce::JSON::parse (result.out);

    const auto before = measure ({ "single.wav", "interlude.wav" })["files"];
    const auto after = measure ({ "out/single.wav", "out/interlude.wav" }, { "--album" });

    // One trim for both: the 6 LU between them stay.
    EXPECT_NEAR (lufsOf (after["files"][0]) - lufsOf (after["files"][1]), lufsOf (before[0]) - lufsOf (before[1]), 0.01);
    EXPECT_EQ (json["files"][0]["settings"]["trimDb"], json["files"][1]["settings"]["trimDb"]);

    // The set as one programme reaches the target: the same as the files one after another,
    // by dorvi-render and by ffmpeg.
    EXPECT_NEAR (static_cast<double> (json["set"]["integratedLufs"]), -23.0, 0.05) << result.out;
    EXPECT_TRUE (static_cast<bool> (json["set"]["reached"]));
    const auto cat = runCommand ("/usr/bin/sox", { path ("out/single.wav"), path ("out/interlude.wav"), path ("cat.wav") });
    ASSERT_EQ (cat.exitCode, 0) << cat.err;
    const auto whole = renderJson ({ path ("cat.wav") });
    // Both figures are rounded to 0.01: within 0.01 of each other before rounding.
    EXPECT_NEAR (static_cast<double> (after["set"]["integratedLufs"]), lufsOf (whole), 0.015);
    EXPECT_NEAR (static_cast<double> (json["set"]["integratedLufs"]), ffmpegLufs ("cat.wav"), 0.06);
}

TEST_F (RenderSet, TheCeilingHoldsOnEveryFileOfTheSet)
{
    // A quiet file with one loud burst: at the album's trim its peak would pass -1 dBTP.
    make ("loud.wav", 10.0, "whitenoise", -20.0);
    make ("quiet.wav", 10.0, "sine 1000", -40.0);
    make ("burst.wav", 0.05, "sine 1000", -3.0);
    ASSERT_EQ (runCommand ("/usr/bin/sox", { path ("quiet.wav"), path ("burst.wav"), path ("spiky.wav") }).exitCode, 0);

    struct Case
    {
        const char* name;
        juce::StringArray extra;
        int exitCode;
    };

    const Case cases[] {
        { "refused", {}, 1 },
        { "best effort", { "--best-effort" }, 0 },
    };

    for (const auto& c : cases)
    {
        file ("out").deleteRecursively();
        juce::StringArray args { path ("loud.wav"), path ("spiky.wav"), "--album", "--out-dir",
                                 path ("out"),      "--target-lufs",    "-9",      "--json" };
        args.addArray (c.extra);
        const auto result = render (args);
        ASSERT_EQ (result.exitCode, c.exitCode) << c.name << ": " << result.err;

        if (c.exitCode != 0)
        {
            EXPECT_TRUE (result.err.contains ("the album of 2 files")) << result.err;
            EXPECT_TRUE (namesIn ("out").isEmpty()) << c.name << ": " << namesIn ("out").joinIntoString (", ");
            continue;
        }

        const auto json = juce::JSON::parse (result.out);
        EXPECT_EQ (json["set"]["decidedBy"].toString(), "ceiling") << result.out;

        // Every file at or under the ceiling, by both readings, as ffmpeg reads it too.
        for (const auto* name : { "out/loud.wav", "out/spiky.wav" })
        {
            const auto written = renderJson ({ path (name) });
            EXPECT_LE (static_cast<double> (written["overall"]["truePeakDbtp"]), -1.0) << name;
            EXPECT_LE (static_cast<double> (written["overall"]["referencePeakDbtp"]), -1.0) << name;
        }
    }
}

TEST_F (RenderSet, StemsSumToTheTargetUnderTheCeilingAndKeepTheirBalance)
{
    make ("dialogue.wav", 10.0, "sine 220 sine 1500", -20.0);
    make ("music.wav", 10.0, "pinknoise", -26.0);
    make ("effects.wav", 10.0, "brownnoise", -32.0);
    const juce::StringArray stems { "dialogue.wav", "music.wav", "effects.wav" };

    juce::StringArray args;
    for (const auto& s : stems)
        args.add (path (s));
    args.addArray ({ "--stems", "--out-dir", path ("out"), "--target-lufs", "-16", "--ceiling", "-2", "--json" });
    const auto result = render (args);
    ASSERT_EQ (result.exitCode, 0) << result.err;

    // The written stems, summed as a mixer does (sox -m without its 1/n scaling).
    juce::StringArray mix { "-m" };
    for (const auto& s : stems)
        mix.addArray ({ "-v", "1", path ("out/" + s) });
    mix.add (path ("sum.wav"));
    const auto summed = runCommand ("/usr/bin/sox", mix);
    ASSERT_EQ (summed.exitCode, 0) << summed.err;

    const auto sum = renderJson ({ path ("sum.wav") });
    EXPECT_NEAR (lufsOf (sum), -16.0, 0.05);
    EXPECT_NEAR (ffmpegLufs ("sum.wav"), -16.0, 0.06);
    EXPECT_LE (static_cast<double> (sum["overall"]["truePeakDbtp"]), -2.0);
    EXPECT_LE (static_cast<double> (sum["overall"]["referencePeakDbtp"]), -2.0);
    EXPECT_NEAR (static_cast<double> (juce::JSON::parse (result.out)["set"]["integratedLufs"]), lufsOf (sum), 0.01);

    // Each stem moved by the same trim: their differences in level are what they were.
    const auto before = measure (stems)["files"];
    const auto after = measure ({ "out/dialogue.wav", "out/music.wav", "out/effects.wav" })["files"];
    for (int i = 1; i < 3; ++i)
        EXPECT_NEAR (lufsOf (after[i]) - lufsOf (after[0]), lufsOf (before[i]) - lufsOf (before[0]), 0.01) << stems[i];
}

TEST_F (RenderSet, WhatCannotBeOneSetIsRefusedBeforeAnythingIsWritten)
{
    make ("a.wav", 4.0, "pinknoise", -20.0);
    make ("b.wav", 4.0, "pinknoise", -24.0);
    make ("rate.wav", 4.0, "pinknoise", -20.0, 2, 44100);
    make ("mono.wav", 4.0, "pinknoise", -20.0, 1);
    make ("long.wav", 4.5, "pinknoise", -20.0);
    {
        // Half a file, as a copy that stopped half way leaves it.
        writeAudio (file ("cut.wav"), noiseFile ({ ".wav", 24, false, "" }, 2, 4 * 48000));
        juce::MemoryBlock whole;
        file ("cut.wav").loadFileAsData (whole);
        file ("cut.wav").replaceWithData (whole.getData(), whole.getSize() / 2);
    }

    const auto write = [&] (std::initializer_list<const char*> names, const char* set) {
        juce::StringArray args;
        for (const auto* n : names)
            args.add (path (n));
        args.addArray ({ set, "--out-dir", path ("out"), "--target-lufs", "-23" });
        return args;
    };

    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* message;
    };

    const Case cases[] {
        { write ({ "a.wav", "rate.wav" }, "--stems"), 1, "'a.wav' is at 48000 Hz, 'rate.wav' at 44100 Hz" },
        { write ({ "a.wav", "mono.wav" }, "--stems"), 1, "'a.wav' has 2 channels, 'mono.wav' 1" },
        { write ({ "a.wav", "long.wav" }, "--stems"), 1, "'a.wav' is 0:04.000 long, 'long.wav' 0:04.500" },
        // A failure in one file of a set writes no file of it.
        { write ({ "a.wav", "b.wav", "cut.wav" }, "--album"), 1, "is cut short" },
        { write ({ "a.wav", "b.wav", "cut.wav" }, "--stems"), 1, "is cut short" },
        { { path ("a.wav"), path ("b.wav"), "--album" }, 2, "give --out-dir DIR with --target-lufs, or --measure" },
        { { path ("a.wav"), path ("b.wav"), "--album", "--out-dir", path ("out") }, 2, "needs --target-lufs" },
        { { path ("a.wav"), path ("b.wav"), "--album", "--stems", "--measure" }, 2, "choose one" },
        { { path ("a.wav"), path ("b.wav"), "--stems", "--measure", "--target-lufs", "-23" }, 2, "leave out --target-lufs" },
    };

    for (const auto& c : cases)
    {
        expectRefused (c.args, c.exitCode, c.message);
        EXPECT_TRUE (namesIn ("out").isEmpty()) << c.args.joinIntoString (" ") << ": " << namesIn ("out").joinIntoString (", ");
    }
}

TEST_F (RenderSet, MeasuringASetGivesItsLoudnessAndTruePeakWithoutWriting)
{
    make ("a.wav", 6.0, "pinknoise", -20.0);
    make ("b.wav", 6.0, "sine 1000", -24.0);

    for (const auto* kind : { "--album", "--stems" })
    {
        const auto json = measure ({ "a.wav", "b.wav" }, { kind });
        const auto& set = json["set"];
        EXPECT_EQ (set["kind"].toString(), juce::String (kind).substring (2)) << kind;
        EXPECT_FALSE (set["integratedLufs"].isVoid()) << kind;
        EXPECT_FALSE (set["truePeakDbtp"].isVoid()) << kind;
        EXPECT_TRUE (set["trimDb"].isVoid()) << kind << ": nothing chosen when measuring";

        // An album lies between its files' loudness; a sum is louder than either of its parts.
        const double a = lufsOf (json["files"][0]), b = lufsOf (json["files"][1]);
        const double setLufs = set["integratedLufs"];
        if (juce::String (kind) == "--album")
        {
            EXPECT_GT (setLufs, std::min (a, b));
            EXPECT_LT (setLufs, std::max (a, b));
        }
        else
        {
            EXPECT_GT (setLufs, std::max (a, b));
        }
    }

    EXPECT_EQ (filesInFolder(), "a.wav, b.wav");

    const auto csv = render ({ path ("a.wav"), path ("b.wav"), "--album", "--measure", "--csv" });
    EXPECT_TRUE (juce::StringArray::fromLines (csv.out.trimEnd())[3].startsWith ("\"(album)\"")) << csv.out;
}

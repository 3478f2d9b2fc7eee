// What a file carries beside its audio comes through dorvi-render unchanged, except what states
// the level, which a gain change would make false.

#include "support/ChunkFiles.h"
#include "support/RenderFiles.h"

namespace
{
using RenderMetadata = RenderFolder;

/** A bext chunk body (EBU Tech 3285) of a version, with loudness fields and a coding history. */
std::string bextBody (int version, const std::string& history)
{
    // Pads each text field with NULs to its fixed width, so every field after it lands at a fixed
    // offset.
    auto field = [] (const std::string& text, size_t size) { return text + std::string (size - text.size(), '\0'); };
    // Description 256, originator 32 and reference 32, then 10 and 8 bytes of date and time text,
    // an 8-byte time reference and the 2-byte version. That puts the version at byte 346
    // (256+32+32+10+8+8) and the 64-byte UMID at 348 to 411.
    std::string b = field ("Take 4, room mics", 256) + field ("Recorder", 32) + field ("REF-0042", 32) + "2026-12-01" + "10:20:30"
                    + littleEndian (1234567890123ull, 8) + littleEndian (static_cast<unsigned> (version), 2)
                    + field ("umid-of-the-take", 64);
    // In hundredths, in the standard's field order: integrated loudness -23.00 LUFS, range 5.00
    // LU, max true peak -1.00 dBTP, max momentary -20.00 and max short-term -21.00 LUFS. The cast
    // keeps the two's-complement bits, so -2300 is stored as 63236.
    for (int v : { -2300, 500, -100, -2000, -2100 }) // loudness fields as the recorder measured the input
        b += littleEndian (static_cast<std::uint16_t> (v), 2);
    // 180 reserved bytes take the fixed part to 602, where the coding history begins.
    return b + std::string (180, '\0') + history;
}

// Reads loudness field index (0 to 4) from the bext body, counting from byte 412, where the UMID
// ends.
std::int16_t loudnessField (const std::string& bext, int index)
{
    const auto* p = reinterpret_cast<const unsigned char*> (bext.data() + 412 + 2 * index);
    // Assembles the little-endian pair as an unsigned value up to 65535. The int16 cast gives back
    // the sign, so 63236 reads as -2300.
    return static_cast<std::int16_t> (p[0] | p[1] << 8);
}

std::vector<std::string> idsOf (const std::vector<FileChunk>& chunks)
{
    std::vector<std::string> ids;
    for (const auto& c : chunks)
        ids.push_back (c.id);
    return ids;
}

std::vector<std::int32_t> sineSamples (int frames)
{
    std::vector<std::int32_t> v;
    // Half of 24-bit full scale, 0.13 radians per sample. Multiplying by 256 leaves the 24-bit
    // value in the top three bytes of the int32.
    for (int i = 0; i < frames; ++i)
        v.push_back (static_cast<std::int32_t> (std::lround (0.5 * std::sin (0.13 * i) * 8388607.0)) * 256);
    return v;
}

std::string pcm24 (const std::vector<std::int32_t>& mono)
{
    std::string out;
    for (auto v : mono)
        for (int ch = 0; ch < 2; ++ch)
            out += littleEndian (static_cast<std::uint32_t> (v) >> 8, 3);
    return out;
}

std::string tagsOf (const juce::File& flac)
{
    // metaflac prints one NAME=value line per Vorbis comment, in the order the file stores them.
    const auto result = runCommand ("/usr/bin/metaflac", { "--export-tags-to=-", flac.getFullPathName() });
    // EXPECT rather than ASSERT, because a helper returning a value cannot use ASSERT.
    EXPECT_EQ (result.exitCode, 0) << result.err;
    return result.out.toStdString();
}
} // namespace

TEST_F (RenderMetadata, WavChunksComeThroughAndBextRecordsWhatWasDone)
{
    const std::string history = "A=PCM,F=48000,W=24,M=stereo,T=recorder\r\n";
    // 3 s at 48 kHz is 144000 frames, 864000 bytes.
    const auto audio = pcm24 (sineSamples (3 * 48000));
    const std::string info = "INFO" + std::string ("INAM") + littleEndian (6, 4) + "Title\0" + "IART" + littleEndian (8, 4)
                             + "Artist\0\0" + "ICMT" + littleEndian (8, 4) + "Comment" + std::string (1, '\0');

    // As a script with struct writes them: every chunk a delivery may carry, one of an odd size
    // and unknown ones before and after the audio.
    for (int version : { 1, 2 })
        writeBytes (file ("v" + juce::String (version) + ".wav"),
                    riffFile ({ fmtChunk (1, 2, 48000, 24, 0x3u),
                                { "bext", bextBody (version, history) },
                                { "iXML", "<BWFXML><PROJECT>film</PROJECT><SCENE>12A</SCENE></BWFXML>" },
                                { "LIST", info },
                                { "cue ", littleEndian (1, 4) + littleEndian (1, 4) + littleEndian (0, 4) + "data"
                                              + littleEndian (0, 4) + littleEndian (0, 4) + littleEndian (4800, 4) },
                                { "abcd", "odd" },
                                { "data", audio },
                                { "zzzz", "after the audio" } }));

    // As ffmpeg writes them.
    const auto ffmpeg = runCommand ("/usr/bin/ffmpeg", { "-v",
                                                         "error",
                                                         "-f",
                                                         "lavfi",
                                                         "-i",
                                                         "sine=f=997:d=3",
                                                         "-ac",
                                                         "2",
                                                         "-ar",
                                                         "48000",
                                                         "-c:a",
                                                         "pcm_s24le",
                                                         "-write_bext",
                                                         "1",
                                                         "-metadata",
                                                         "title=T",
                                                         "-metadata",
                                                         "artist=A",
                                                         "-metadata",
                                                         "comment=C",
                                                         "-metadata",
                                                         "time_reference=480000",
                                                         "-metadata",
                                                         "coding_history=" + juce::String (history),
                                                         path ("ffmpeg.wav") });
    // Every ffmpeg.wav check below depends on this file existing.
    ASSERT_EQ (ffmpeg.exitCode, 0) << ffmpeg.err;

    // Two hand-built files, bext version 1 and 2, and ffmpeg's own layout all go through the same
    // checks.
    for (const char* name : { "v1.wav", "v2.wav", "ffmpeg.wav" })
    {
        const auto out = file (juce::String ("out-") + name);
        const auto json = renderJson ({ path (name), out.getFullPathName(), "--trim", "-3" });
        // Parsed chunk lists of input and output, in file order.
        const auto in = chunksOf (file (name)), written = chunksOf (out);

        // Nothing added, nothing lost, the order kept.
        ASSERT_EQ (idsOf (written), idsOf (in)) << name;

        for (size_t i = 0; i < in.size(); ++i)
        {
            // data carries the gain change, and bext is checked field by field below. Every other
            // chunk, the unknown ones included, must be byte-identical.
            if (in[i].id != "data" && in[i].id != "bext")
            {
                EXPECT_TRUE (written[i] == in[i]) << name << ": chunk '" << in[i].id << "' changed";
            }
        }

        const auto& before = findChunk (in, "bext")->body;
        const auto& after = findChunk (written, "bext")->body;
        // The low byte of the version field at offset 346. It is taken from the input, so ffmpeg's
        // file goes to whichever branch its own version selects.
        const auto version = static_cast<unsigned char> (before[346]);

        // Description, originator, dates, time reference, version and UMID stay as they were.
        EXPECT_EQ (after.substr (0, 412), before.substr (0, 412)) << name;
        // The 180 reserved bytes, 422 to 601.
        EXPECT_EQ (after.substr (422, 180), before.substr (422, 180)) << name;

        // One line of coding history says what was done.
        auto oldHistory = before.substr (602);
        // Trailing NULs after the old history are dropped, so the new line must follow its text
        // directly.
        while (! oldHistory.empty() && oldHistory.back() == '\0')
            oldHistory.pop_back();
        // The coding history must be exactly the old text plus one CRLF-ended line. The line gives
        // the output format, then the trim with two decimals and the other settings.
        EXPECT_EQ (after.substr (602), oldHistory
                                           + "A=PCM,F=48000,W=24,M=stereo,T=DORVI " JucePlugin_VersionString
                                             " dorvi-render: trim -3.00 dB, polarity normal/normal, balance +0, mono off\r\n")
            << name;

        // Only version 2 and above carry loudness values. For version 1 those 10 bytes must stay
        // untouched, which is checked below.
        if (version >= 2)
        {
            // The loudness the file records is the output's, not the input's.
            const auto& l = json["loudness"];
            const auto& o = json["overall"];
            // In field order. The max true peak field takes the highest of the three peak readings
            // in the report.
            const double expected[] { l["integratedLufs"], l["rangeLu"],
                                      std::max ({ static_cast<double> (o["truePeakDbtp"]),
                                                  static_cast<double> (o["samplePeakDbfs"]),
                                                  static_cast<double> (o["referencePeakDbtp"]) }),
                                      l["maxMomentaryLufs"], l["maxShortTermLufs"] };
            // Fields are hundredths, and the tolerance of 1 is 0.01 dB or LU. For example, -23.4
            // LUFS must be stored within 1 of -2340.
            for (int f = 0; f < 5; ++f)
                EXPECT_NEAR (loudnessField (after, f), expected[f] * 100.0, 1.0) << name << ": loudness field " << f;
        }
        else
        {
            EXPECT_EQ (after.substr (412, 10), before.substr (412, 10)) << name;
        }
    }
}

TEST_F (RenderMetadata, BextMaxTruePeakIsTheHighestReadingTheReportGives)
{
    // A lone spike: a 4x interpolation reads it a little below the sample itself.
    std::vector<std::int32_t> spike (48000, 0);
    // 0.43 of full scale is about -7.33 dBFS. The value is truncated to an integer before being
    // scaled into the top 24 bits.
    spike[24000] = static_cast<std::int32_t> (0.43 * 8388607.0) * 256;
    writeBytes (file ("spike.wav"),
                riffFile ({ fmtChunk (1, 2, 48000, 24), { "bext", bextBody (2, "") }, { "data", pcm24 (spike) } }));

    const auto json = renderJson ({ path ("spike.wav"), path ("out.wav") });
    const auto& overall = json["overall"];
    const double highest =
        std::max ({ static_cast<double> (overall["samplePeakDbfs"]), static_cast<double> (overall["truePeakDbtp"]),
                    static_cast<double> (overall["referencePeakDbtp"]) });
    // Index 2 is the max true peak field.
    const auto field = loudnessField (findChunk (chunksOf (file ("out.wav")), "bext")->body, 2);

    EXPECT_NEAR (field, highest * 100.0, 1.0) << json["overall"].toString();
    // Because the interpolated reading falls below the sample, the field may never sit more than
    // 0.01 dB under the sample peak.
    EXPECT_GE (field, std::lround (static_cast<double> (overall["samplePeakDbfs"]) * 100.0) - 1);
}

TEST_F (RenderMetadata, AiffChunksComeThrough)
{
    const auto samples = sineSamples (48000);
    // The first 8 SSND bytes are the offset and block size fields, both zero here.
    std::string ssnd (8, '\0');
    // Shifting right by 16 keeps the top 16 bits of each 24-bit sample, written big-endian as AIFF
    // requires.
    for (auto v : samples)
        ssnd += bigEndian (static_cast<std::uint32_t> (v) >> 16, 2);

    writeBytes (file ("in.aiff"), aiffFile ({ commChunk (1, 48000, 16, 48000),
                                              { "NAME", "Title" },
                                              { "AUTH", "Author" },
                                              { "(c) ", "2026 Corvanthelle" },
                                              { "ANNO", "an annotation" },
                                              { "COMT", littleEndian (0, 2) },
                                              { "SSND", ssnd },
                                              { "APPL", "stoc after the audio" } }));

    ASSERT_EQ (render ({ path ("in.aiff"), path ("out.aiff"), "--trim", "-3" }).exitCode, 0);
    const auto in = chunksOf (file ("in.aiff")), written = chunksOf (file ("out.aiff"));
    ASSERT_EQ (idsOf (written), idsOf (in));

    // Only the sound data may differ; every other chunk must come back byte for byte.
    for (size_t i = 0; i < in.size(); ++i)
    {
        if (in[i].id != "SSND")
        {
            EXPECT_TRUE (written[i] == in[i]) << "chunk '" << in[i].id << "' changed";
        }
    }
}

TEST_F (RenderMetadata, FlacTagsComeThroughButLevelTagsAreDropped)
{
    writeAudio (file ("plain.flac"), noiseFile ({ ".flac", 24, false, "" }, 2, 48000));
    // --add-padding puts a PADDING block after the tags. The ReplayGain and R128 tags describe the
    // level, which the trim below changes.
    const auto tagged =
        runCommand ("/usr/bin/metaflac", { "--set-tag=ARTIST=Artist", "--set-tag=TITLE=Title", "--set-tag=COMMENT=first take",
                                           "--set-tag=ISRC=XX0000000001", "--set-tag=REPLAYGAIN_TRACK_GAIN=-3.20 dB",
                                           "--set-tag=REPLAYGAIN_TRACK_PEAK=0.98", "--set-tag=R128_TRACK_GAIN=-512",
                                           "--add-padding=1000", path ("plain.flac") });
    ASSERT_EQ (tagged.exitCode, 0) << tagged.err;

    ASSERT_EQ (render ({ path ("plain.flac"), path ("out.flac"), "--trim", "-3" }).exitCode, 0);
    // The four descriptive tags survive in their input order, and every level tag is gone.
    EXPECT_EQ (tagsOf (file ("out.flac")), "ARTIST=Artist\nTITLE=Title\nCOMMENT=first take\nISRC=XX0000000001\n");

    // flac's own check of the written file: frames, CRCs and the MD5 signature.
    const auto test = runCommand ("/usr/bin/flac", { "--test", "--silent", path ("out.flac") });
    // A nonzero exit means the rewritten stream or its signature no longer matches the decoded
    // audio.
    EXPECT_EQ (test.exitCode, 0) << test.err;
}

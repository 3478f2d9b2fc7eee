// Files as recorders, taggers and card readers leave them: dorvi-render reads the audio they hold
// or refuses them with a reason, never writes a wrong file, and never needs more memory than
// their metadata.

#include "support/ChunkFiles.h"
#include "support/RenderFiles.h"

namespace
{
using RenderRecorderFiles = RenderFolder;

/** A fmt chunk whose block align is given, not derived. */
FileChunk fmtWithBlockAlign (int tag, int channels, int rate, int bits, int blockAlign)
{
    auto chunk = fmtChunk (tag, channels, rate, bits);
    chunk.body.replace (12, 2, littleEndian (static_cast<unsigned> (blockAlign), 2));
    return chunk;
}

std::uint32_t commFrames (const FileChunk& comm)
{
    const auto* p = reinterpret_cast<const unsigned char*> (comm.body.data() + 2);
    return std::uint32_t { p[0] } << 24 | std::uint32_t { p[1] } << 16 | std::uint32_t { p[2] } << 8 | p[3];
}

/** An ID3v2.3 tag with a title, as taggers put in front of a FLAC stream. */
std::string id3v2Tag (const std::string& title)
{
    const std::string frame = "TIT2" + bigEndian (title.size() + 1, 4) + std::string (2, '\0') + '\0' + title;
    const std::string body = frame + std::string (32, '\0'); // taggers leave room to grow
    std::string size;
    for (int shift = 21; shift >= 0; shift -= 7)
        size.push_back (static_cast<char> ((body.size() >> shift) & 0x7f));
    return std::string ("ID3\x03\x00\x00", 6) + size + body;
}

/** An ID3v1 tag, the 128 bytes some taggers append to any file. */
std::string id3v1Tag (const std::string& title)
{
    auto field = [] (const std::string& text, size_t size) { return text + std::string (size - text.size(), '\0'); };
    return "TAG" + field (title, 30) + field ("Artist", 30) + field ("Album", 30) + "2026" + field ("", 30) + '\xff';
}

/** dorvi-render under an address-space limit, as on a machine with little memory; the
    sanitizers reserve far more address space than they use, so their builds run without it. */
CommandResult renderWithMemoryLimit (const juce::StringArray& args, int megabytes)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    juce::ignoreUnused (megabytes);
    return runCommand (DORVI_RENDER_BINARY, args);
#else
    juce::StringArray shellArgs { "-c", "ulimit -v " + juce::String (megabytes * 1024) + " && exec \"$0\" \"$@\"",
                                  DORVI_RENDER_BINARY };
    shellArgs.addArray (args);
    return runCommand ("/bin/sh", shellArgs);
#endif
}
} // namespace

TEST_F (RenderRecorderFiles, AnAiffWhoseCommCountsFewerFramesThanItsSsndHoldsIsReadWhole)
{
    const auto samples = noise24 (2 * 96000, 7);
    const std::string ssnd = std::string (8, '\0') + pcmBytes (samples, 3, true);
    writeBytes (file ("whole.aiff"), aiffFile ({ commChunk (2, 96000, 24, 48000), { "SSND", ssnd } }));

    // A recorder that never came back to COMM, and one that stopped updating it half way.
    for (const std::uint32_t promised : { 0u, 48000u })
    {
        const auto name = "comm-" + juce::String (promised) + ".aiff";
        writeBytes (file (name), aiffFile ({ commChunk (2, promised, 24, 48000), { "SSND", ssnd } }));

        const auto result = render ({ path (name), path ("out.aiff"), "--force" });
        ASSERT_EQ (result.exitCode, 0) << name << ": " << result.err;
        EXPECT_TRUE (result.out.contains ("0:02.000")) << result.out;
        EXPECT_TRUE (result.err.contains ("'COMM' chunk gives " + juce::String (promised) + " frames")
                     && result.err.contains ("'SSND' chunk holds 96000"))
            << result.err;

        EXPECT_TRUE (decodedBySox (file ("out.aiff"), file ("out.raw")) == decodedBySox (file ("whole.aiff"), file ("in.raw")))
            << name;
        EXPECT_EQ (commFrames (*findChunk (chunksOf (file ("out.aiff")), "COMM")), 96000u) << name;
    }
}

TEST_F (RenderRecorderFiles, AnAiffSsndOffsetAndBlockSizeComeThroughWithWhatTheOffsetSkips)
{
    const auto audio = pcmBytes (noise24 (2 * 4800, 11), 2, true);
    const std::string fields = bigEndian (4, 4) + bigEndian (4096, 4) + "ABCD";
    writeBytes (file ("offset.aiff"), aiffFile ({ commChunk (2, 4800, 16, 48000), { "SSND", fields + audio } }));

    const auto result = render ({ path ("offset.aiff"), path ("out.aiff"), "--trim", "-1" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto chunks = chunksOf (file ("out.aiff"));
    const auto* ssnd = findChunk (chunks, "SSND");
    ASSERT_NE (ssnd, nullptr);
    EXPECT_EQ (ssnd->body.substr (0, fields.size()), fields);
    EXPECT_EQ (ssnd->body.size(), fields.size() + audio.size());
}

TEST_F (RenderRecorderFiles, AWavDataChunkOfSizeZeroFollowedByAChunkIsEmpty)
{
    const FileChunk list { "LIST", "INFOICMT" + littleEndian (6, 4) + std::string ("hello\0", 6) };
    writeBytes (file ("empty.wav"), riffFile ({ fmtChunk (1, 2, 48000, 24), { "data", "" }, list }));

    const auto result = render ({ path ("empty.wav"), path ("out.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto chunks = chunksOf (file ("out.wav"));
    ASSERT_NE (findChunk (chunks, "data"), nullptr);
    EXPECT_TRUE (findChunk (chunks, "data")->body.empty()) << findChunk (chunks, "data")->body.size() << " bytes of audio";
    ASSERT_NE (findChunk (chunks, "LIST"), nullptr);
    EXPECT_EQ (*findChunk (chunks, "LIST"), list);
}

TEST_F (RenderRecorderFiles, HeadersThatContradictThemselvesAreRefusedNamingTheField)
{
    const auto data24 = pcmBytes (noise24 (2 * 4800), 3, false);
    const std::string ssnd = std::string (8, '\0') + pcmBytes (noise24 (2 * 4800), 2, true);

    struct Case
    {
        const char* name;
        std::string bytes;
        const char* message;
    };

    const Case cases[] {
        // 24-bit stereo frames are 6 bytes: ffmpeg and sox read 6, a block align of 8 would read other audio.
        { "align8.wav", riffFile ({ fmtWithBlockAlign (1, 2, 48000, 24, 8), { "data", data24 } }),
          "block align of 8 bytes, but 2 channels of 24-bit samples take 6" },
        { "align5.wav", riffFile ({ fmtWithBlockAlign (1, 2, 48000, 16, 5), { "data", data24 } }), "block align of 5 bytes" },
        { "rate-tera.aiff", aiffFile ({ commChunk (2, 4800, 16, 1.1e12), { "SSND", ssnd } }), "sample rate of 1100000000000 Hz" },
        { "rate-huge.aiff", aiffFile ({ commChunk (2, 4800, 16, 9.97e38), { "SSND", ssnd } }), "sample rate of" },
        { "rate-tiny.aiff", aiffFile ({ commChunk (2, 4800, 16, 0.5), { "SSND", ssnd } }), "sample rate of 0.5 Hz" },
        { "rate-giga.wav", riffFile ({ fmtChunk (1, 2, 2000000000, 24), { "data", data24 } }), "sample rate of 2000000000 Hz" },
    };

    for (const auto& c : cases)
    {
        writeBytes (file (c.name), c.bytes);
        const auto before = filesInFolder();
        const auto out = "out" + juce::String (c.name).fromLastOccurrenceOf (".", true, false);
        expectRefused ({ path (c.name), path (out) }, 1, c.message);
        EXPECT_EQ (filesInFolder(), before) << c.name;
    }
}

TEST_F (RenderRecorderFiles, ZerosAfterTheAudioArePaddingAndMemoryStaysBounded)
{
    const auto data = pcmBytes (noise24 (2 * 48000, 9), 3, false);
    const auto plain = riffFile ({ fmtChunk (1, 2, 48000, 24), { "data", data } });
    writeBytes (file ("plain.wav"), plain);

    // Card slack or a preallocated file: 200 MB of zeros after the RIFF.
    {
        juce::FileOutputStream stream (file ("padded.wav"));
        ASSERT_TRUE (stream.openedOk());
        stream.write (plain.data(), plain.size());
        const std::vector<char> zeros (1 << 20, 0);
        for (int i = 0; i < 200; ++i)
            stream.write (zeros.data(), zeros.size());
    }

    ASSERT_EQ (render ({ path ("plain.wav"), path ("plain-out.wav") }).exitCode, 0);

    for (const auto* measureOnly : { "--measure", "" })
    {
        juce::StringArray args { path ("padded.wav") };
        if (*measureOnly != 0)
            args.add (measureOnly);
        else
            args.addArray ({ path ("padded-out.wav") });

        const auto result = renderWithMemoryLimit (args, 1024);
        ASSERT_EQ (result.exitCode, 0) << args.joinIntoString (" ") << ": " << result.err;
        EXPECT_TRUE (result.err.contains ("209715200 bytes of zeros after the audio: padding, not kept")) << result.err;
    }

    EXPECT_EQ (readBytes (file ("padded-out.wav")), readBytes (file ("plain-out.wav")));

    // Metadata is what a file describes itself with: past a few thousand chunks it is not.
    std::vector<FileChunk> many { fmtChunk (1, 2, 48000, 24), { "data", data } };
    for (int i = 0; i < 5000; ++i)
        many.push_back ({ "junk", "" });
    writeBytes (file ("many.wav"), riffFile (many));
    expectRefused ({ path ("many.wav"), path ("many-out.wav") }, 1, "more than 4096 chunks of metadata");

    // FLAC's metadata blocks likewise: 5000 tags' worth of APPLICATION blocks.
    writeAudio (file ("plain.flac"), noiseFile ({ ".flac", 16, false, "" }, 2, 4800));
    const auto flac = readBytes (file ("plain.flac"));
    std::string blocks;
    for (int i = 0; i < 5000; ++i)
        blocks += std::string ("\x02", 1) + bigEndian (4, 3) + "abcd"; // APPLICATION, not the last block
    const auto streamInfoEnd = 4 + 4 + 34;
    auto manyBlocks = flac;
    manyBlocks.insert (static_cast<size_t> (streamInfoEnd), blocks);
    manyBlocks[4] = static_cast<char> (manyBlocks[4] & 0x7f); // STREAMINFO is no longer the last block
    writeBytes (file ("many.flac"), manyBlocks);
    expectRefused ({ path ("many.flac"), path ("many-out.flac") }, 1, "blocks of metadata are not supported");
}

TEST_F (RenderRecorderFiles, FlacTagsOfOtherFormatsAroundTheStreamAreKept)
{
    writeAudio (file ("plain.flac"), noiseFile ({ ".flac", 24, false, "" }, 2, 48000));
    const auto flac = readBytes (file ("plain.flac"));
    const auto reference = decodedBySox (file ("plain.flac"), file ("plain.raw"));
    const auto front = id3v2Tag ("Take 4"), back = id3v1Tag ("Take 4");

    struct Case
    {
        const char* name;
        std::string before, after;
    };

    const Case cases[] {
        { "id3v2.flac", front, "" },
        { "id3v1.flac", "", back },
        { "both.flac", front, back },
    };

    for (const auto& c : cases)
    {
        writeBytes (file (c.name), c.before + flac + c.after);
        const auto out = file (juce::String ("out-") + c.name);

        const auto result = render ({ path (c.name), out.getFullPathName(), "--trim", "-3" });
        ASSERT_EQ (result.exitCode, 0) << c.name << ": " << result.err;

        const auto written = readBytes (out);
        EXPECT_EQ (written.substr (0, c.before.size()), c.before) << c.name;
        EXPECT_EQ (written.substr (written.size() - c.after.size()), c.after) << c.name;

        // The stream between the tags is the audio, 3 dB down, as flac itself reads it.
        const auto stream = written.substr (c.before.size(), written.size() - c.before.size() - c.after.size());
        writeBytes (file ("stream.flac"), stream);
        const auto test = runCommand ("/usr/bin/flac", { "--test", "--silent", path ("stream.flac") });
        EXPECT_EQ (test.exitCode, 0) << c.name << ": " << test.err;
        EXPECT_EQ (runCommand ("/usr/bin/metaflac", { "--show-total-samples", path ("stream.flac") }).out.trim(), "48000");

        // And the same audio as the untagged file gives.
        ASSERT_EQ (render ({ path ("plain.flac"), path ("plain-out.flac"), "--trim", "-3", "--force" }).exitCode, 0);
        EXPECT_TRUE (decodedBySox (file ("stream.flac"), file ("a.raw"))
                     == decodedBySox (file ("plain-out.flac"), file ("b.raw")))
            << c.name;
        EXPECT_FALSE (reference.empty());
    }
}

TEST_F (RenderRecorderFiles, RefusalsNameWhatTheyFoundReadably)
{
    writeAudio (file ("whole.wav"), noiseFile ({ ".wav", 24, false, "" }, 2, 2 * 48000));
    const auto wav = readBytes (file ("whole.wav"));
    writeBytes (file ("short.wav"), wav.substr (0, wav.size() - 3));

    // A bit flipped in the last frame: damaged, not cut short (every byte is there).
    writeAudio (file ("whole.flac"), noiseFile ({ ".flac", 24, false, "" }, 2, 2 * 48000));
    auto flac = readBytes (file ("whole.flac"));
    flac[flac.size() - 20] = static_cast<char> (flac[flac.size() - 20] ^ 0x10);
    writeBytes (file ("last-frame.flac"), flac);

    // A chunk id is four bytes of anything: a newline in one must not break the message in two.
    writeBytes (
        file ("binary-id.wav"),
        riffFile ({ fmtChunk (1, 2, 48000, 24), { std::string ("a\nb\x01", 4), "xyz" }, { "data", "" } }, { { 1, 1000 } }));

    struct Case
    {
        const char* name;
        const char* message;
    };

    const Case cases[] {
        // The times are the same to the millisecond: the frames tell them apart.
        { "short.wav", "its header promises 0:02.000 (96000 frames), holds 0:02.000 (95999 frames)" },
        { "binary-id.wav", "its 'a\\nb\\x01' chunk promises 1000 bytes" },
        { "last-frame.flac", "is damaged: a frame fails its CRC check" },
    };

    for (const auto& c : cases)
        expectRefused ({ path (c.name), path ("out" + juce::String (c.name).fromLastOccurrenceOf (".", true, false)) }, 1,
                       c.message);
}

// dorvi-render's readers held against readers people trust: every file that sox, ffmpeg, flac and
// metaflac write (tools/make-container-files.sh), and files as recorders and taggers damage them,
// is read by dorvi-render at neutral settings and by ffmpeg and sox. Where dorvi-render takes a
// file, what it wrote must be the audio those readers read in it (its rate, channels and every
// sample); where the readers disagree, dorvi-render agrees with one and says so, or refuses.

#include "support/ChunkFiles.h"
#include "support/RenderFiles.h"

namespace
{
using RenderSecondOpinion = RenderFolder;

/** One reader's view of a file: its rate and channels and its samples as 32-bit integers. */
struct Reading
{
    bool opened = false;
    juce::String format; // "rate,channels"
    std::vector<std::int32_t> samples;
    juce::String error;
};

std::vector<std::int32_t> samplesOf (const juce::File& raw)
{
    const auto bytes = readBytes (raw);
    std::vector<std::int32_t> samples (bytes.size() / 4);
    if (! samples.empty())
        std::memcpy (samples.data(), bytes.data(), samples.size() * 4);
    return samples;
}

Reading readWithFfmpeg (const juce::File& in, const juce::File& raw)
{
    Reading r;
    const auto probe = runCommand ("/usr/bin/ffprobe", { "-v", "error", "-select_streams", "a:0", "-show_entries",
                                                         "stream=sample_rate,channels", "-of", "csv=p=0", in.getFullPathName() });
    const auto decode = runCommand ("/usr/bin/ffmpeg", { "-v", "error", "-nostdin", "-y", "-i", in.getFullPathName(), "-f",
                                                         "s32le", "-c:a", "pcm_s32le", raw.getFullPathName() });
    r.opened = probe.exitCode == 0 && decode.exitCode == 0 && probe.out.trim().isNotEmpty();
    r.error = probe.err + decode.err;
    if (r.opened)
    {
        // ffprobe gives "rate,channels", and after them side data (ReplayGain) where there is any.
        const auto fields = juce::StringArray::fromTokens (probe.out.trim(), ",", "");
        r.format = fields[0] + "," + fields[1];
        r.samples = samplesOf (raw);
    }
    return r;
}

Reading readWithSox (const juce::File& in, const juce::File& raw)
{
    Reading r;
    const auto rate = runCommand ("/usr/bin/soxi", { "-r", in.getFullPathName() });
    const auto channels = runCommand ("/usr/bin/soxi", { "-c", in.getFullPathName() });
    const auto decode = runCommand ("/usr/bin/sox", { "-V1", in.getFullPathName(), "-t", "raw", "-e", "signed-integer", "-b",
                                                      "32", "-L", raw.getFullPathName() });
    r.opened = rate.exitCode == 0 && channels.exitCode == 0 && decode.exitCode == 0;
    r.error = rate.err + decode.err;
    if (r.opened)
    {
        r.format = rate.out.trim() + "," + channels.out.trim();
        r.samples = samplesOf (raw);
    }
    return r;
}

/** The same audio: every sample equal, or for a 32-bit integer input (which the plug-in's floats
    carry with 24 significant bits) within half a float step at full scale. */
bool sameAudio (const Reading& in, const Reading& out, bool thirtyTwoBitInteger)
{
    if (in.format != out.format || in.samples.size() != out.samples.size())
        return false;

    for (size_t i = 0; i < in.samples.size(); ++i)
    {
        const auto difference = std::abs (static_cast<std::int64_t> (in.samples[i]) - out.samples[i]);
        if (difference > (thirtyTwoBitInteger ? 128 : 0))
            return false;
    }

    return true;
}

juce::String describe (const Reading& r)
{
    return r.opened ? r.format + ", " + juce::String (static_cast<juce::int64> (r.samples.size())) + " samples"
                    : "not read: " + r.error.trim();
}

/** Files as recorders, taggers and card readers leave them. */
void writeDamagedFiles (const juce::File& folder)
{
    const auto noise = noise24 (2 * 4800, 13);
    const auto wav24 = pcmBytes (noise, 3, false);
    const auto ssnd = std::string (8, '\0') + pcmBytes (noise, 3, true);
    const FileChunk list { "LIST", "INFOICMT" + littleEndian (6, 4) + std::string ("hello\0", 6) };
    const auto fmt = fmtChunk (1, 2, 48000, 24);
    auto fmtAlign8 = fmt;
    fmtAlign8.body.replace (12, 2, littleEndian (8, 2));

    const std::pair<const char*, std::string> files[] {
        { "comm-zero.aiff", aiffFile ({ commChunk (2, 0, 24, 48000), { "SSND", ssnd } }) },
        { "comm-half.aiff", aiffFile ({ commChunk (2, 2400, 24, 48000), { "SSND", ssnd } }) },
        { "comm-rate-huge.aiff", aiffFile ({ commChunk (2, 4800, 24, 1.1e12), { "SSND", ssnd } }) },
        { "data-zero-list.wav", riffFile ({ fmt, { "data", "" }, list }) },
        { "data-zero-audio.wav", riffFile ({ fmt, { "data", wav24 } }, { { 1, 0u } }) },
        { "data-stream.wav", riffFile ({ fmt, { "data", wav24 } }, { { 1, 0xffffffffu } }) },
        { "data-short.wav", riffFile ({ fmt, { "data", wav24 } }, { { 1, static_cast<std::uint32_t> (wav24.size() + 600) } }) },
        { "align8.wav", riffFile ({ fmtAlign8, { "data", wav24 } }) },
        { "padded.wav", riffFile ({ fmt, { "data", wav24 } }) + std::string (65536, '\0') },
        { "trailing-bytes.wav", riffFile ({ fmt, { "data", wav24 } }) + "\x13\x57\x9b" },
        { "list-after.wav", riffFile ({ fmt, { "data", wav24 }, list }) },
        { "extensible-20.wav", riffFile ({ fmtChunk (1, 2, 48000, 24, 0x3u), { "data", wav24 } }) },
        { "fmt-after-data.wav", riffFile ({ { "data", wav24 }, fmt }) },
    };

    for (const auto& [name, bytes] : files)
        writeBytes (folder.getChildFile (name), bytes);
}
} // namespace

TEST_F (RenderSecondOpinion, WhatDorviReadsIsWhatFfmpegAndSoxRead)
{
    const auto generated = file ("generated");
    const auto made =
        runCommand ("/bin/bash", { DORVI_SOURCE_DIR "/tools/make-container-files.sh", generated.getFullPathName() });
    ASSERT_EQ (made.exitCode, 0) << made.err;

    const auto damaged = file ("damaged");
    ASSERT_TRUE (damaged.createDirectory());
    writeDamagedFiles (damaged);

    // The FLAC files taggers write: an ID3v2 tag in front, an ID3v1 tag behind.
    const auto flac = readBytes (generated.getChildFile ("flac-tagged.flac"));
    const std::string id3v2 =
        std::string ("ID3\x03\x00\x00\x00\x00\x00\x0a", 10) + "TIT2" + bigEndian (2, 4) + std::string (3, '\0');
    std::string id3v1 = "TAG" + std::string (125, '\0');
    writeBytes (damaged.getChildFile ("id3v2.flac"), id3v2 + flac);
    writeBytes (damaged.getChildFile ("id3v1.flac"), flac + id3v1);

    int accepted = 0, refused = 0;

    for (const auto& [source, wellFormed] : { std::pair { generated, true }, std::pair { damaged, false } })
    {
        for (const auto& in : source.findChildFiles (juce::File::findFiles, false, "*"))
        {
            const auto name = in.getFileName();
            const auto out = file ("out" + in.getFileExtension());
            out.deleteFile();

            const auto rendered = render ({ in.getFullPathName(), out.getFullPathName(), "--json" });
            const auto ffmpegIn = readWithFfmpeg (in, file ("ffmpeg-in.raw"));
            const auto soxIn = readWithSox (in, file ("sox-in.raw"));

            if (rendered.exitCode != 0)
            {
                ++refused;
                EXPECT_EQ (rendered.exitCode, 1) << name << ": " << rendered.err;
                EXPECT_TRUE (rendered.err.startsWith ("dorvi-render: ")) << name << ": " << rendered.err;
                EXPECT_EQ (rendered.err.trimEnd().indexOfChar ('\n'), -1) << name << ": one line: " << rendered.err;
                EXPECT_FALSE (out.exists()) << name;

                // What sox and ffmpeg write, dorvi-render reads, unless it says it does not take that kind of file.
                if (wellFormed)
                {
                    EXPECT_TRUE (rendered.err.contains ("not supported")) << name << ": " << rendered.err;
                }
                continue;
            }

            ++accepted;
            const auto json = juce::JSON::parse (rendered.out);
            const bool int32 = static_cast<int> (json["bitsPerSample"]) == 32 && ! static_cast<bool> (json["floatingPoint"]);
            const bool noted = rendered.err.contains ("note:");
            const auto ffmpegOut = readWithFfmpeg (out, file ("ffmpeg-out.raw"));
            const auto soxOut = readWithSox (out, file ("sox-out.raw"));

            int readers = 0, agreeing = 0;
            for (const auto& [before, after, reader] :
                 { std::tuple { &ffmpegIn, &ffmpegOut, "ffmpeg" }, std::tuple { &soxIn, &soxOut, "sox" } })
            {
                if (! before->opened)
                    continue;

                ++readers;
                EXPECT_TRUE (after->opened) << name << ": " << reader << " cannot read what dorvi-render wrote: " << after->error;

                if (sameAudio (*before, *after, int32))
                    ++agreeing;
                else if (! noted)
                    ADD_FAILURE() << name << ": " << reader << " reads " << describe (*before) << " in the input, "
                                  << describe (*after) << " in what dorvi-render wrote at neutral settings";
            }

            // Where the readers disagree with each other, dorvi-render takes one reading and says so.
            if (readers > 0)
                EXPECT_GT (agreeing, 0) << name << ": ffmpeg reads " << describe (ffmpegIn) << ", sox reads " << describe (soxIn)
                                        << ", dorvi-render wrote other audio; " << rendered.err;
            else
                ADD_FAILURE() << name << ": neither ffmpeg nor sox reads it, dorvi-render took it: " << rendered.err;
        }
    }

    EXPECT_GT (accepted, 70);
    EXPECT_GT (refused, 2);
}

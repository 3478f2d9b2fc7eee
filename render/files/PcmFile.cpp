/*
 * Reads WAV and AIFF audio as per-channel integer frames and writes the output in the same
 * container, carrying the input's other chunks. PcmSource decodes through a PcmCodec from a buffer
 * refilled in whole frames; createSink builds the whole header and trailer in memory for a
 * PcmSink. The sink writes the header at once, encodes and hashes each block, appends the trailer
 * in finish and, for a bext chunk with loudness fields, goes back to fill them in. verify then
 * reads the file back and compares its format, length and bytes with what was written.
 */
#include "render/files/PcmFile.h"

#include "dsp/ExactlyEqual.h"
#include "render/files/BroadcastExtension.h"
#include "render/files/ByteOrder.h"
#include "render/files/CheckedFileWriter.h"
#include "render/files/PcmCodec.h"
#include "render/files/RawFile.h"
#include "render/files/WrittenBytes.h"

namespace render
{

namespace
{
    // Reading in large pieces keeps the system calls far below the cost of processing.
    constexpr size_t kReadBytes = 1 << 18;

    // Example: a 5-byte body takes 8 + 5 + 1 = 14 bytes.
    std::uint64_t paddedSize (const Chunk& c) { return 8 + c.body.size() + (c.body.size() & 1); }

    std::uint64_t paddedSize (const std::vector<Chunk>& chunks)
    {
        std::uint64_t total = 0;
        for (const auto& c : chunks)
            total += paddedSize (c);
        return total;
    }

    /** The chunks as the output carries them: what describes the level is replaced or left out,
        what describes the length follows the output. */
    std::vector<Chunk> chunksForOutput (const std::vector<Chunk>& chunks, std::int64_t frames, const std::string& historyLine)
    {
        std::vector<Chunk> out;

        for (const auto& c : chunks)
        {
            if (c.id == "levl") // a peak envelope of the input's levels
                continue;

            auto copy = c;

            // bext has its coding history rewritten with historyLine; fact's first four bytes, its
            // frame count, are set to the output's frames, capped at 0xffffffff; a fact body under
            // 4 bytes is copied as is.
            if (c.id == "bext")
                copy.body = bext::withCodingHistory (c.body, historyLine);
            else if (c.id == "fact" && c.body.size() >= 4)
                bytes::setLe (copy.body, 0, static_cast<std::uint64_t> (std::min<std::int64_t> (frames, 0xffffffff)), 4);

            out.push_back (std::move (copy));
        }

        return out;
    }

    void appendChunk (std::string& out, const Chunk& c, bool bigEndian)
    {
        out += c.id;
        // The size written leaves out the pad byte that follows an odd body; byte order follows
        // the container, big-endian for AIFF.
        if (bigEndian)
            bytes::putBe (out, c.body.size(), 4);
        else
            bytes::putLe (out, c.body.size(), 4);
        out += c.body;
        if ((c.body.size() & 1) != 0)
            out.push_back ('\0');
    }

    /** "M=" of an EBU R 98 coding history line. */
    const char* modeName (int numChannels) { return numChannels == 1 ? "mono" : "stereo"; }

    class PcmSink final : public AudioSink
    {
    public:
        // begin must come before any write, and finish before verify.
        PcmSink (const juce::File& f, PcmCodec codecToUse, std::int64_t framesToWrite)
            : file (f), writer (f), codec (codecToUse), frames (framesToWrite)
        {}

        /** The file up to its first sample. bextAt: where the bext chunk's body starts, if any. */
        void begin (const std::string& header, std::optional<std::uint64_t> bextAt, std::string trailer)
        {
            // The header goes to the file at once; head keeps a copy that verify compares the
            // written bytes against.
            writer.write (header.data(), header.size());
            head = header;
            bextBody = bextAt;
            tail = std::move (trailer);
        }

        Outcome write (const int* const* channels, int numFrames) override
        {
            // encoded grows to the largest block seen and is reused for later ones.
            const auto bytes = static_cast<size_t> (numFrames * codec.format.bytesPerFrame());
            if (encoded.size() < bytes)
                encoded.resize (bytes);

            codec.encode (channels, encoded.data(), numFrames);
            writer.write (encoded.data(), bytes);
            // Only a hash of the audio is kept, so verify can check the bytes without holding the
            // samples.
            dataHash.add (encoded.data(), bytes);

            // After a failed write, finish is called to return the writer's failure.
            if (writer.failed())
                return writer.finish();

            return std::nullopt;
        }

        Outcome finish (const OutputFigures& figures) override
        {
            // The trailer: the audio's pad byte, then the chunks after the audio.
            writer.write (tail.data(), tail.size());

            if (bextBody)
            {
                const auto fields = bext::loudnessFields (figures);
                // Loudness is known only once all audio is written, so the fields go over their
                // place in the header, and head gets the same bytes so verify compares the final
                // file.
                writer.writeAt (*bextBody + bext::kLoudnessOffset, fields.data(), fields.size());
                head.replace (*bextBody + bext::kLoudnessOffset, fields.size(), fields);
            }

            fileSize = writer.position();
            return writer.finish();
        }

        Outcome verify() const override
        {
            // The written file is parsed again from disk, so any header field that would read back
            // differently is caught.
            auto parsed = readPcmContainer (file);

            if (! parsed)
                return notAsWritten (file, "it is not a WAV or AIFF file");

            if (auto* failure = std::get_if<Failure> (&*parsed))
                return notAsWritten (file, failure->message);

            const auto& c = std::get<PcmContainer> (*parsed);
            const auto &f = c.format, &expected = codec.format;

            // Audio was written right after the header, so dataOffset must equal its length; the
            // length must be known and each format field must match.
            if (c.lengthUnknown || c.frames != frames || c.dataOffset != head.size() || f.numChannels != expected.numChannels
                || f.bytesPerSample != expected.bytesPerSample || f.significantBits != expected.significantBits
                || f.floatingPoint != expected.floatingPoint || f.bigEndian != expected.bigEndian
                || f.unsignedBytes != expected.unsignedBytes || ! dorvi::exactlyEqual (f.sampleRate, expected.sampleRate))
                return notAsWritten (file, "its header describes other audio");

            // A copy, so verify leaves dataHash as it is and may run again.
            ByteHash rest = dataHash;
            rest.add (tail.data(), tail.size());
            return checkWrittenBytes (file, head, rest, fileSize);
        }

    private:
        juce::File file;
        CheckedFileWriter writer;
        PcmCodec codec;
        // The frame count the header promises, compared with the file as read back.
        std::int64_t frames;
        std::uint64_t fileSize = 0;
        std::string head;
        ByteHash dataHash;
        std::vector<unsigned char> encoded;
        // Offset of the bext body in the file and in head, set only when it holds loudness fields.
        std::optional<std::uint64_t> bextBody;
        std::string tail;
    };

    class PcmSource final : public AudioSource
    {
    public:
        // codec is built from container.format, which works because container is declared, and so
        // initialised, before codec.
        PcmSource (const juce::File& f, PcmContainer c) : file (f), raw (f), container (std::move (c)), codec { container.format }
        {
            const auto& fmt = container.format;
            description.formatName = container.isWav() ? "WAV" : "AIFF";
            description.bitsPerSample = fmt.significantBits;
            description.floatingPoint = fmt.floatingPoint;
            description.sampleRate = fmt.sampleRate;
            description.numChannels = fmt.numChannels;
            description.frames = container.frames;
            description.notes = container.notes;

            // The note gives the duration that reading to the end produced.
            if (container.lengthUnknown)
                description.notes.add ("the header gives no length for the audio (a file written as a stream, or never "
                                       "closed): read to the end of the file, "
                                       + durationText (container.frames, fmt.sampleRate));
        }

        Outcome rewind() override
        {
            // The next read refills from the start of the audio.
            position = 0;
            fetched = 0;
            buffered.clear();
            bufferedFrom = 0;
            return std::nullopt;
        }

        Outcome read (int* const* channels, int numFrames) override
        {
            const auto frameBytes = static_cast<size_t> (codec.format.bytesPerFrame());

            // A request reaching past the frame count fails whole, before any frame of it is
            // decoded.
            if (position + numFrames > container.frames)
                return fileFailure ("cannot read " + quoted (file) + " past frame " + juce::String (container.frames));

            int done = 0;

            while (done < numFrames)
            {
                // The buffer is refilled only when used up; fill always loads whole frames, so no
                // frame straddles two fills.
                if (bufferedFrom >= buffered.size())
                {
                    if (auto failure = fill (frameBytes))
                        return failure;
                }

                const int n = std::min (numFrames - done, static_cast<int> ((buffered.size() - bufferedFrom) / frameBytes));
                // Channel pointers move on by done, so each decode writes after the frames already
                // filled.
                int* at[2] { channels[0] + done, channels[codec.format.numChannels - 1] + done };
                codec.decode (buffered.data() + bufferedFrom, at, n);
                bufferedFrom += static_cast<size_t> (n) * frameBytes;
                done += n;
            }

            position += numFrames;
            return std::nullopt;
        }

        Expected<std::unique_ptr<AudioSink>> createSink (const juce::File& out, const juce::String& history) const override
        {
            return container.isWav() ? createWavSink (out, history) : createAiffSink (out);
        }

    private:
        /** The next piece of whole frames from the file. */
        Outcome fill (size_t frameBytes)
        {
            // At most kReadBytes rounded down to whole frames, and no more than the frames left:
            // 6-byte frames (24-bit stereo) give 43690 frames, 262140 bytes.
            const auto framesLeft = static_cast<std::uint64_t> (container.frames - fetched);
            const auto wantedFrames = std::min<std::uint64_t> (framesLeft, kReadBytes / frameBytes);
            const auto wanted = wantedFrames * frameBytes;
            // The offset follows fetched, not position, since the buffer runs ahead of the frames
            // handed out.
            const auto offset = container.dataOffset + static_cast<std::uint64_t> (fetched) * frameBytes;
            buffered.resize (static_cast<size_t> (wanted));
            bufferedFrom = 0;

            // A short read fails, naming the file's error, or that it ended early when there is
            // none.
            if (raw.readAt (buffered.data(), buffered.size(), offset) != buffered.size())
                return fileFailure ("cannot read " + quoted (file) + ": "
                                    + (raw.errorText().isNotEmpty() ? raw.errorText() : juce::String ("it ended early")));

            fetched += static_cast<std::int64_t> (wantedFrames);
            return std::nullopt;
        }

        std::string historyLine (const juce::String& history) const
        {
            const auto& f = container.format;
            // Example: 48000 Hz, 24-bit stereo and history h give A=PCM,F=48000,W=24,M=stereo,T=h
            // and CRLF; a fractional rate is truncated.
            return ("A=PCM,F=" + juce::String (static_cast<long long> (f.sampleRate)) + ",W=" + juce::String (f.significantBits)
                    + ",M=" + modeName (f.numChannels) + ",T=" + history + "\r\n")
                .toStdString();
        }

        Expected<std::unique_ptr<AudioSink>> createWavSink (const juce::File& out, const juce::String& history) const
        {
            using namespace bytes;

            const auto before = chunksForOutput (container.before, container.frames, historyLine (history));
            const auto after = chunksForOutput (container.after, container.frames, historyLine (history));
            // Example: 1000 stereo 16-bit frames make 4000 data bytes.
            const auto dataBytes =
                static_cast<std::uint64_t> (container.frames) * static_cast<std::uint64_t> (container.format.bytesPerFrame());
            const auto pad = dataBytes & 1;
            // 4 for WAVE, the chunks before with their pads, 8 for the data header, the audio and
            // its pad, then the chunks after.
            const auto bodyBytes = 4 + paddedSize (before) + 8 + dataBytes + pad + paddedSize (after);
            // RF64 is kept for RF64 and BW64 input, and chosen when the body plus the 36-byte ds64
            // chunk would pass 0xffffffff.
            const bool rf64 = container.kind == PcmContainer::Kind::rf64 || bodyBytes + 36 > 0xffffffffu;

            std::string header = rf64 ? "RF64" : "RIFF";
            // RF64 puts all ones in the 32-bit size; the real sizes go in ds64.
            putLe (header, rf64 ? 0xffffffffu : bodyBytes, 4);
            header += "WAVE";

            if (rf64)
            {
                header += "ds64";
                putLe (header, 28, 4);
                // ds64 body: RIFF size counting ds64 itself, data size, sample count, then a table
                // count of zero.
                putLe (header, bodyBytes + 36, 8);
                putLe (header, dataBytes, 8);
                putLe (header, static_cast<std::uint64_t> (container.frames), 8);
                putLe (header, 0, 4);
            }

            std::optional<std::uint64_t> bextAt;

            for (const auto& c : before)
            {
                if (c.id == "bext" && bext::hasLoudness (c.body))
                    bextAt = header.size() + 8;
                appendChunk (header, c, false);
            }

            header += "data";
            putLe (header, rf64 ? 0xffffffffu : dataBytes, 4);

            // The trailer opens with the data chunk's pad byte.
            std::string trailer (pad, '\0');
            for (const auto& c : after)
                appendChunk (trailer, c, false);

            auto sink = std::make_unique<PcmSink> (out, codec, container.frames);
            sink->begin (header, bextAt, std::move (trailer));
            return std::unique_ptr<AudioSink> (std::move (sink));
        }

        Expected<std::unique_ptr<AudioSink>> createAiffSink (const juce::File& out) const
        {
            using namespace bytes;

            const auto dataBytes =
                static_cast<std::uint64_t> (container.frames) * static_cast<std::uint64_t> (container.format.bytesPerFrame());
            const auto ssndBytes = 8 + std::uint64_t { container.ssndOffset } + dataBytes;
            const auto bodyBytes =
                4 + paddedSize (container.before) + 8 + ssndBytes + (ssndBytes & 1) + paddedSize (container.after);

            // AIFF sizes are 32-bit, so an output whose FORM body would pass 0xffffffff is
            // refused.
            if (bodyBytes > 0xffffffffu)
                return fileFailure ("cannot write " + quoted (out) + ": an AIFF file holds at most 4 GB");

            std::string header = "FORM";
            putBe (header, bodyBytes, 4);
            header += container.kind == PcmContainer::Kind::aifc ? "AIFC" : "AIFF";

            // AIFF chunks are copied as found, without the levl, bext and fact changes the WAV
            // path makes.
            for (const auto& c : container.before)
            {
                // COMM counts what SSND holds, which may be more than the input's COMM said.
                auto copy = c;
                if (c.id == "COMM" && c.body.size() >= 6)
                    bytes::setBe (copy.body, 2, static_cast<std::uint64_t> (container.frames), 4);
                appendChunk (header, copy, true);
            }

            header += "SSND";
            // SSND's size counts its offset and block size fields, the skipped bytes and the
            // audio.
            putBe (header, ssndBytes, 4);
            putBe (header, container.ssndOffset, 4);
            putBe (header, container.ssndBlockSize, 4);
            header += container.ssndOffsetBytes;

            std::string trailer (ssndBytes & 1, '\0');
            for (const auto& c : container.after)
                appendChunk (trailer, c, true);

            auto sink = std::make_unique<PcmSink> (out, codec, container.frames);
            // No bext position: an AIFF sink never goes back to patch loudness.
            sink->begin (header, std::nullopt, std::move (trailer));
            return std::unique_ptr<AudioSink> (std::move (sink));
        }

        juce::File file;
        RawFile raw;
        PcmContainer container;
        PcmCodec codec;
        std::int64_t position = 0, fetched = 0; // frames handed out, frames taken from the file
        std::vector<unsigned char> buffered;
        size_t bufferedFrom = 0;
    };
} // namespace

std::unique_ptr<AudioSource> openPcmSource (const juce::File& file, PcmContainer container)
{
    return std::make_unique<PcmSource> (file, std::move (container));
}

} // namespace render

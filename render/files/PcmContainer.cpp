/*
 * Parses the chunk structure of WAV (RIFF, RF64, BW64) and AIFF or AIFF-C files into a
 * PcmContainer without reading the audio. readPcmContainer checks the first 12 bytes and hands the
 * file to readWav or readAiff, which walk chunk headers from byte 12: readFmt or readComm decode
 * the format, the audio chunk only records where samples start and how many bytes it promises, and
 * other chunks are copied whole through readChunk against a Budget shared by the walk. checkRate
 * and checkLength then refuse impossible rates and audio the file lacks, and set the frame count.
 */
#include "render/files/PcmContainer.h"

#include "dsp/ExactlyEqual.h"
#include "render/files/AudioFile.h"
#include "render/files/ByteOrder.h"
#include "render/files/RawFile.h"

#include <cmath>

namespace render
{

namespace
{
    // A 32-bit size of all ones: in an RF64 'data' chunk it defers to the ds64 size, elsewhere it
    // marks a length never filled in.
    constexpr std::uint32_t kUnknownSize = 0xffffffffu;

    Failure damaged (const juce::File& file, const juce::String& why)
    {
        return fileFailure (quoted (file) + " is damaged: " + why);
    }

    Failure unsupported (const juce::File& file, const juce::String& what)
    {
        return fileFailure (quoted (file) + ": " + what + " not supported");
    }

    juce::String chunkName (const std::string& id) { return quotedBytes (id); }

    juce::String rateText (double rate)
    {
        // Whole rates print without a fraction (44100.0 gives 44100); fractions, values of 1e15
        // and up, infinities and NaN go through %g so the text stays short.
        if (std::isfinite (rate) && dorvi::exactlyEqual (rate, std::floor (rate)) && std::abs (rate) < 1e15)
            return juce::String::formatted ("%.0f", rate);
        return juce::String::formatted ("%g", rate);
    }

    Outcome checkRate (const juce::File& file, const char* chunk, double rate)
    {
        // A NaN rate fails both comparisons and is reported as damaged.
        if (rate >= kMinSampleRate && rate <= kMaxSampleRate)
            return std::nullopt;

        return damaged (file, juce::String ("its ") + chunk + " chunk gives a sample rate of " + rateText (rate) + " Hz");
    }

    /** What is kept of a file's metadata so far. */
    struct Budget
    {
        // Chunk bodies kept so far, plus the skipped bytes of an AIFF SSND offset; compared with
        // kMaxMetadataBytes after each addition.
        std::uint64_t bytes = 0;
        size_t chunks = 0;
    };

    /** Whether the 8 bytes at pos read as a chunk header: a printable id and a size the file holds. */
    bool chunkHeaderAt (const RawFile& raw, std::uint64_t pos, bool bigEndian)
    {
        const auto header = raw.read (pos, 8);
        if (header.size() < 8)
            return false;

        // Each of the four id bytes must be printable ASCII (0x20 to 0x7e); readWav uses this to
        // tell a zero-size data chunk followed by another chunk from one followed by samples.
        for (int i = 0; i < 4; ++i)
            if (static_cast<unsigned char> (header[static_cast<size_t> (i)]) < 0x20
                || static_cast<unsigned char> (header[static_cast<size_t> (i)]) > 0x7e)
                return false;

        const std::uint64_t size = bigEndian ? bytes::be32 (bytes::at (header) + 4) : bytes::le32 (bytes::at (header) + 4);
        // The body may end up to one byte past the file: in a 100-byte file, a header at 90 with a
        // size of 3 still passes.
        return pos + 8 + size <= raw.size() + 1;
    }

    /** Card slack or a preallocated file: nothing but zeros from pos to the end. */
    bool onlyZerosFrom (const RawFile& raw, std::uint64_t pos)
    {
        // One MiB at a time, so a long tail of zeros is checked without holding more than that.
        constexpr std::uint64_t kPiece = 1 << 20;

        for (; pos < raw.size(); pos += kPiece)
        {
            const auto piece = raw.read (pos, std::min (kPiece, raw.size() - pos));
            // A read that returns nothing before the end counts as not zeros.
            if (piece.empty() || piece.find_first_not_of ('\0') != std::string::npos)
                return false;
        }

        return true;
    }

    /** After the audio, a header of zeros over zeros to the end is padding: noted, not read as chunks. */
    bool paddingFrom (const RawFile& raw, std::uint64_t pos, const std::string& header, PcmContainer& c)
    {
        // Both the 8-byte header and everything after it must be zero; the byte count noted
        // includes the header.
        if (header.find_first_not_of ('\0') != std::string::npos || ! onlyZerosFrom (raw, pos))
            return false;

        c.notes.add (juce::String (raw.size() - pos) + " bytes of zeros after the audio: padding, not kept");
        return true;
    }

    /** An IEEE 754 80-bit extended float, as AIFF stores its sample rate. */
    double extendedToDouble (const unsigned char* p)
    {
        // Sign in the top bit, a 15-bit exponent biased by 16383, then a 64-bit mantissa with its
        // integer bit explicit, so the value is the mantissa times 2 to the (exponent - 16383 -
        // 63).
        const int exponent = ((p[0] & 0x7f) << 8) | p[1];
        std::uint64_t mantissa = 0;
        for (int i = 0; i < 8; ++i)
            mantissa = (mantissa << 8) | p[2 + i];

        if (exponent == 0 && mantissa == 0)
            return 0.0;

        // Example: 44100 Hz is stored as 40 0E AC 44 then zeros; the exponent 0x400E is 16398, the
        // mantissa is 44100 times 2^48, and 16398 - 16446 = -48 cancels it, giving 44100. An
        // all-ones exponent yields zero or infinity, both refused by checkRate.
        const double value = std::ldexp (static_cast<double> (mantissa), exponent - 16383 - 63);
        return (p[0] & 0x80) != 0 ? -value : value;
    }

    /** A chunk other than the audio, whole, kept in memory to be written again. */
    Expected<Chunk> readChunk (const juce::File& file, const RawFile& raw, const std::string& id, std::uint64_t bodyStart,
                               std::uint32_t size, Budget& budget)
    {
        // Only the pad byte of the last chunk may be missing.
        if (bodyStart + size > raw.size())
            return damaged (file, "its " + chunkName (id) + " chunk promises " + juce::String (size) + " bytes, the file holds "
                                      + juce::String (raw.size() - bodyStart));

        // The byte limit and then the chunk count are checked before the body is read, so an
        // oversized chunk fails without being loaded.
        budget.bytes += size;
        if (budget.bytes > kMaxMetadataBytes)
            return unsupported (file, "more than " + juce::String (kMaxMetadataBytes >> 20) + " MB of metadata is");

        if (++budget.chunks > kMaxChunks)
            return unsupported (file, "more than " + juce::String (kMaxChunks) + " chunks of metadata are");

        return Chunk { id, raw.read (bodyStart, size) };
    }

    struct Audio
    {
        // offset is the first audio byte, promisedBytes the audio length the header gives,
        // chunkEnd where the audio chunk's body ends by that size, which may lie past the end of
        // the file.
        std::uint64_t offset = 0, promisedBytes = 0, chunkEnd = 0;
        bool found = false, lengthUnknown = false;
    };

    /** What the file holds of the audio its header promises. */
    Outcome checkLength (const juce::File& file, PcmContainer& c, const Audio& audio, std::uint64_t fileSize)
    {
        const auto frameBytes = static_cast<std::uint64_t> (c.format.bytesPerFrame());
        // fileSize is capped by the callers at the audio chunk's end when its length is known, so
        // chunks after the audio are not counted as audio.
        const auto held = fileSize > audio.offset ? fileSize - audio.offset : 0;

        if (audio.lengthUnknown)
        {
            // A trailing partial frame is dropped: 1001 bytes of 4-byte frames give 250 frames.
            c.frames = static_cast<std::int64_t> (held / frameBytes);
            return std::nullopt;
        }

        const auto promisedFrames = static_cast<std::int64_t> (audio.promisedBytes / frameBytes);
        c.frames = promisedFrames;

        // Example: 1000 promised bytes of 4-byte frames make 250 frames; with only 600 bytes held,
        // cutShort gets 250 and 150.
        if (held < audio.promisedBytes)
            return cutShort (file, promisedFrames, static_cast<std::int64_t> (held / frameBytes), c.format.sampleRate);

        return std::nullopt;
    }

    /** The fmt chunk of a WAV file. */
    Outcome readFmt (const juce::File& file, const std::string& body, PcmFormat& f)
    {
        using namespace bytes;

        // The fields read below sit at offsets 0 (format tag), 2 (channels), 4 (rate), 12 (block
        // align) and 14 (bits); a body under 16 bytes does not hold them all.
        if (body.size() < 16)
            return damaged (file, "its 'fmt ' chunk is too short");

        const auto* p = bytes::at (body);
        int tag = le16 (p);
        f.numChannels = le16 (p + 2);
        f.sampleRate = le32 (p + 4);
        const int blockAlign = le16 (p + 12);
        const int bits = le16 (p + 14);
        f.significantBits = bits;

        // The extensible format keeps the container width in bits, the valid bits at offset 18 and
        // the real format tag in the first two bytes of the subformat at offset 24.
        if (tag == 0xfffe)
        {
            if (body.size() < 40)
                return damaged (file, "its extensible 'fmt ' chunk is too short");

            const int validBits = le16 (p + 18);
            // Zero valid bits, or more than the container holds, fall back to the container width;
            // 24 valid bits in 32 give significantBits 24 with 4 bytes per sample.
            f.significantBits = validBits > 0 && validBits <= bits ? validBits : bits;
            tag = le16 (p + 24);
        }

        if (f.numChannels < 1)
            return damaged (file, "its 'fmt ' chunk gives no channels");

        // Readers lay frames out by the sample size (the container's, for the extensible
        // format), not by the block align: a file where the two disagree reads differently in
        // each reader.
        f.bytesPerSample = (bits + 7) / 8;

        // Example: stereo 24-bit needs a block align of 2 * 3 = 6; any other value is refused as
        // damaged.
        if (blockAlign != f.numChannels * f.bytesPerSample)
            return damaged (file, "its 'fmt ' chunk gives a block align of " + juce::String (blockAlign) + " bytes, but "
                                      + juce::String (f.numChannels) + " channels of " + juce::String (bits)
                                      + "-bit samples take " + juce::String (f.numChannels * f.bytesPerSample));

        // Tag 3 is IEEE float; only 32 bits in 4 bytes is accepted, and its bit patterns pass
        // through the codec unchanged.
        if (tag == 3)
        {
            if (bits == 64)
                return unsupported (file, "64-bit float WAV files are");

            if (bits != 32 || f.bytesPerSample != 4)
                return unsupported (file, juce::String (bits) + "-bit float WAV files are");

            f.floatingPoint = true;
            return std::nullopt;
        }

        if (tag != 1)
            return unsupported (file, "WAV files of format " + juce::String::toHexString (tag).paddedLeft ('0', 4).toUpperCase()
                                          + " (not linear PCM or float) are");

        // Linear PCM of 8 to 32 bits; bytesPerSample, already rounded up from bits, is then 1 to
        // 4.
        if (bits < 8 || bits > 32 || f.bytesPerSample < 1 || f.bytesPerSample > 4 || bits > 8 * f.bytesPerSample)
            return unsupported (file,
                                juce::String (bits) + "-bit samples in " + juce::String (f.bytesPerSample) + "-byte words are");

        // Only 8-bit WAV samples are stored offset by 128; the codec flips their top bit.
        f.unsignedBytes = f.bytesPerSample == 1;
        return std::nullopt;
    }

    Expected<PcmContainer> readWav (const juce::File& file, const RawFile& raw, PcmContainer::Kind kind)
    {
        using namespace bytes;

        PcmContainer c;
        c.kind = kind;
        Audio audio;
        Budget budget;
        std::uint64_t ds64DataSize = 0;
        bool haveFormat = false, haveDs64 = false;
        // The walk starts after the 12-byte RIFF header and is bounded by the file's own size, not
        // by the RIFF size field.
        std::uint64_t pos = 12;

        while (pos + 8 <= raw.size())
        {
            const auto header = raw.read (pos, 8);
            const std::string id = header.substr (0, 4);
            const std::uint32_t size = le32 (bytes::at (header) + 4);
            const auto bodyStart = pos + 8;

            // Padding is only looked for after the audio; zeros before it are read as a chunk
            // header like any other.
            if (audio.found && paddingFrom (raw, pos, header, c))
                break;

            if (id == "data")
            {
                // The format must come first, and an RF64 file's ds64 must precede the data chunk,
                // since its size may be needed here.
                if (! haveFormat)
                    return damaged (file, "its audio comes before its 'fmt ' chunk");

                if (audio.found)
                    return damaged (file, "it holds two 'data' chunks");

                if (kind == PcmContainer::Kind::rf64 && ! haveDs64)
                    return damaged (file, "it is an RF64 file without a 'ds64' chunk");

                audio.found = true;
                audio.offset = bodyStart;
                // In RF64 an all-ones size means the 64-bit data size from ds64 applies.
                const bool bigSize = kind == PcmContainer::Kind::rf64 && size == kUnknownSize;
                audio.promisedBytes = bigSize ? ds64DataSize : size;
                // A size of all ones (not RF64), or zero with audio after it, is a file whose
                // writer never came back to fill the size in; zero followed by a chunk is no audio.
                audio.lengthUnknown = (! bigSize && size == kUnknownSize)
                                      || (size == 0 && raw.size() > bodyStart && ! chunkHeaderAt (raw, bodyStart, false));

                // With no length, the audio runs to the end of the file and nothing after it is
                // read as a chunk.
                if (audio.lengthUnknown)
                    break;

                audio.chunkEnd = bodyStart + audio.promisedBytes;
                // The walk resumes after the audio and its pad byte: 3 bytes of audio whose body
                // starts at 100 put the next header at 104.
                pos = audio.chunkEnd + (audio.promisedBytes & 1);
                continue;
            }

            // Every chunk other than data goes through readChunk, so ds64 also counts against the
            // budget.
            auto taken = readChunk (file, raw, id, bodyStart, size, budget);

            if (auto* failure = std::get_if<Failure> (&taken))
                return *failure;

            auto& chunk = std::get<Chunk> (taken);

            if (id == "ds64")
            {
                if (kind != PcmContainer::Kind::rf64 || chunk.body.size() < 28)
                    return damaged (file, "its 'ds64' chunk is out of place or too short");

                // The RF64 ds64 layout holds the RIFF size at 0, the data size at 8 and the sample
                // count at 16; only the data size is used, and ds64 itself is not kept.
                ds64DataSize = le64 (bytes::at (chunk.body) + 8);
                haveDs64 = true;
            }
            else
            {
                // The fmt chunk and every chunk not handled above are kept in file order, in
                // before or after depending on whether the audio has been passed.
                if (id == "fmt ")
                {
                    if (haveFormat)
                        return damaged (file, "it holds two 'fmt ' chunks");

                    if (auto failure = readFmt (file, chunk.body, c.format))
                        return *failure;
                    haveFormat = true;
                }

                (audio.found ? c.after : c.before).push_back (std::move (chunk));
            }

            // An odd size is followed by a pad byte it does not count.
            pos = bodyStart + size + (size & 1);
        }

        // When both are missing, the missing fmt is the reason given.
        if (! audio.found)
            return damaged (file, haveFormat ? "it holds no 'data' chunk" : "it holds no 'fmt ' chunk");

        if (auto failure = checkRate (file, "'fmt '", c.format.sampleRate))
            return *failure;

        c.dataOffset = audio.offset;
        c.lengthUnknown = audio.lengthUnknown;

        // With a known length, bytes past the data chunk's end are not counted as audio, even when
        // later chunks follow.
        if (auto failure = checkLength (file, c, audio, audio.lengthUnknown ? raw.size() : std::min (raw.size(), audio.chunkEnd)))
            return *failure;

        return c;
    }

    /** COMM of an AIFF or AIFF-C file; promisedFrames from its frame count. */
    Outcome readComm (const juce::File& file, const std::string& body, bool aifc, PcmFormat& f, std::int64_t& promisedFrames)
    {
        using namespace bytes;

        // COMM holds channels (2 bytes), frame count (4), bits (2) and the 10-byte rate, 18 bytes
        // in all; AIFF-C adds a four-character compression type at 18.
        if (body.size() < (aifc ? 22u : 18u))
            return damaged (file, "its 'COMM' chunk is too short");

        const auto* p = bytes::at (body);
        f.numChannels = be16 (p);
        // The frame count is read as unsigned 32-bit, so promisedFrames is never negative.
        promisedFrames = be32 (p + 2);
        const int bits = be16 (p + 6);
        f.sampleRate = extendedToDouble (p + 8);
        f.bigEndian = true;
        f.significantBits = bits;
        f.bytesPerSample = (bits + 7) / 8;

        if (f.numChannels < 1)
            return damaged (file, "its 'COMM' chunk gives no channels");

        // Plain AIFF is treated as uncompressed big-endian two's complement.
        const std::string compression = aifc ? body.substr (18, 4) : "NONE";

        // 32-bit float overrides the bit count COMM gives.
        if (compression == "fl32" || compression == "FL32")
        {
            f.floatingPoint = true;
            f.bytesPerSample = 4;
            f.significantBits = 32;
            return std::nullopt;
        }

        if (compression == "fl64" || compression == "FL64")
            return unsupported (file, "64-bit float AIFF files are");

        // 'sowt' is little-endian PCM, 'NONE' and 'twos' stay big-endian. unsignedBytes is never
        // set here, so 8-bit AIFF samples decode as signed.
        if (compression == "sowt")
            f.bigEndian = false;
        else if (compression != "NONE" && compression != "twos")
            return unsupported (file, "AIFF-C files compressed as '" + juce::String (compression) + "' are");

        if (bits < 8 || bits > 32)
            return unsupported (file, juce::String (bits) + "-bit samples are");

        return std::nullopt;
    }

    Expected<PcmContainer> readAiff (const juce::File& file, const RawFile& raw, PcmContainer::Kind kind)
    {
        using namespace bytes;

        PcmContainer c;
        c.kind = kind;
        Audio audio;
        std::int64_t promisedFrames = 0;
        Budget budget;
        bool haveFormat = false;
        std::uint64_t pos = 12;

        while (pos + 8 <= raw.size())
        {
            const auto header = raw.read (pos, 8);
            const std::string id = header.substr (0, 4);
            const std::uint32_t size = be32 (bytes::at (header) + 4);
            const auto bodyStart = pos + 8;

            if (audio.found && paddingFrom (raw, pos, header, c))
                break;

            if (id == "SSND")
            {
                // SSND begins with an offset and a block size; the audio starts offset bytes after
                // these two fields.
                const auto fields = raw.read (bodyStart, 8);
                if (fields.size() < 8)
                    return damaged (file, "its 'SSND' chunk is cut short");

                if (audio.found)
                    return damaged (file, "it holds two 'SSND' chunks");

                c.ssndOffset = be32 (bytes::at (fields));
                c.ssndBlockSize = be32 (bytes::at (fields) + 4);

                // size - 8 is the room after the two fields; testing size < 8 first keeps the
                // subtraction from wrapping.
                if (size < 8 || c.ssndOffset > size - 8)
                    return damaged (file, "its 'SSND' chunk points past its own end");

                // The skipped bytes are kept to be written again, so they count against the
                // metadata budget; SSND is not counted as a chunk.
                budget.bytes += c.ssndOffset;
                if (budget.bytes > kMaxMetadataBytes)
                    return unsupported (file, "more than " + juce::String (kMaxMetadataBytes >> 20) + " MB of metadata is");

                c.ssndOffsetBytes = raw.read (bodyStart + 8, c.ssndOffset);

                audio.found = true;
                audio.offset = bodyStart + 8 + c.ssndOffset;
                audio.chunkEnd = bodyStart + size;
                // Unlike WAV, the walk goes on past SSND, so COMM may come after the audio.
                pos = audio.chunkEnd + (size & 1);
                continue;
            }

            auto taken = readChunk (file, raw, id, bodyStart, size, budget);

            if (auto* failure = std::get_if<Failure> (&taken))
                return *failure;

            auto& chunk = std::get<Chunk> (taken);

            if (id == "COMM")
            {
                if (haveFormat)
                    return damaged (file, "it holds two 'COMM' chunks");

                if (auto failure = readComm (file, chunk.body, kind == PcmContainer::Kind::aifc, c.format, promisedFrames))
                    return *failure;
                haveFormat = true;
            }

            (audio.found ? c.after : c.before).push_back (std::move (chunk));
            pos = bodyStart + size + (size & 1);
        }

        if (! haveFormat)
            return damaged (file, "it holds no 'COMM' chunk");

        if (auto failure = checkRate (file, "'COMM'", c.format.sampleRate))
            return *failure;

        // A file without SSND is accepted only when COMM gives zero frames, and then reads as
        // empty.
        if (! audio.found && promisedFrames > 0)
            return damaged (file, "it holds no 'SSND' chunk");

        const auto frameBytes = static_cast<std::uint64_t> (c.format.bytesPerFrame());
        audio.promisedBytes = static_cast<std::uint64_t> (promisedFrames) * frameBytes;
        c.dataOffset = audio.offset;

        // A recorder that never came back to COMM (or stopped updating it) leaves more audio
        // in SSND than COMM counts: all of it is read, as other readers do, and said.
        const auto ssndEnd = std::min (raw.size(), audio.chunkEnd);
        // Whole frames from the audio's start to the SSND end or the file end, whichever comes
        // first.
        const auto heldFrames = audio.found && ssndEnd > audio.offset ? (ssndEnd - audio.offset) / frameBytes : 0;

        // Example: COMM gives 1000 stereo 16-bit frames but SSND holds 8000 audio bytes; 2000
        // frames are read and a note says so.
        if (heldFrames > static_cast<std::uint64_t> (promisedFrames))
        {
            c.notes.add ("its 'COMM' chunk gives " + juce::String (promisedFrames) + " frames, its 'SSND' chunk holds "
                         + juce::String (static_cast<juce::int64> (heldFrames)) + " ("
                         + durationText (static_cast<std::int64_t> (heldFrames), c.format.sampleRate) + "): all of them read");
            audio.promisedBytes = heldFrames * frameBytes;
        }

        // When COMM promises more frames than SSND holds, checkLength refuses the file as cut
        // short.
        if (auto failure = checkLength (file, c, audio, std::min (raw.size(), audio.chunkEnd)))
            return *failure;

        return c;
    }
} // namespace

std::optional<Expected<PcmContainer>> readPcmContainer (const juce::File& file)
{
    RawFile raw (file);

    // A file that cannot be opened is a failure, not an unrecognised file.
    if (! raw.isOpen())
        return Expected<PcmContainer> (fileFailure ("cannot read " + quoted (file)));

    const auto head = raw.read (0, 12);

    // Fewer than 12 bytes: not taken for WAV or AIFF at all.
    if (head.size() < 12)
        return std::nullopt;

    const auto magic = head.substr (0, 4), type = head.substr (8, 4);

    // BW64 is read as RF64, and a sink made from it writes RF64.
    if ((magic == "RIFF" || magic == "RF64" || magic == "BW64") && type == "WAVE")
        return readWav (file, raw, magic == "RIFF" ? PcmContainer::Kind::riff : PcmContainer::Kind::rf64);

    if (magic == "FORM" && (type == "AIFF" || type == "AIFC"))
        return readAiff (file, raw, type == "AIFF" ? PcmContainer::Kind::aiff : PcmContainer::Kind::aifc);

    // These two starts are recognised only to be refused with a message that names the format.
    if (magic == "riff")
        return Expected<PcmContainer> (unsupported (file, "Sony Wave64 (W64) files are"));

    if (magic == "RIFX")
        return Expected<PcmContainer> (unsupported (file, "big-endian WAV (RIFX) files are"));

    return std::nullopt;
}

} // namespace render

#pragma once

// WAV and AIFF files built chunk by chunk, as a recorder or a script writes them, and the chunks
// of a written file read back, for the dorvi-render tests.

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

struct FileChunk
{
    std::string id, body;

    bool operator== (const FileChunk& o) const { return id == o.id && body == o.body; }
};

inline std::string littleEndian (std::uint64_t value, int numBytes)
{
    std::string out;
    for (int i = 0; i < numBytes; ++i)
        out.push_back (static_cast<char> ((value >> (8 * i)) & 0xff));
    return out;
}

inline std::string bigEndian (std::uint64_t value, int numBytes)
{
    std::string out;
    for (int i = numBytes - 1; i >= 0; --i)
        out.push_back (static_cast<char> ((value >> (8 * i)) & 0xff));
    return out;
}

/** A fmt chunk: format tag 1 (integer) or 3 (float), or WAVE_FORMAT_EXTENSIBLE with a channel
    mask when mask is given. */
inline FileChunk fmtChunk (int tag, int channels, int rate, int bits, std::optional<std::uint32_t> mask = {})
{
    const int blockAlign = channels * bits / 8;
    std::string b = littleEndian (mask ? 0xfffe : static_cast<unsigned> (tag), 2)
                    + littleEndian (static_cast<unsigned> (channels), 2)
                    + littleEndian (static_cast<unsigned> (rate), 4)
                    // bytes per second, as a 32-bit field holds it (an absurd rate wraps, as in such a file)
                    + littleEndian (static_cast<std::uint64_t> (rate) * static_cast<std::uint64_t> (blockAlign), 4)
                    + littleEndian (static_cast<unsigned> (blockAlign), 2) + littleEndian (static_cast<unsigned> (bits), 2);
    if (mask)
        b += littleEndian (22, 2) + littleEndian (static_cast<unsigned> (bits), 2) + littleEndian (*mask, 4)
             + littleEndian (static_cast<unsigned> (tag), 2)
             + std::string ("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);
    return { "fmt ", b };
}

/** A whole RIFF WAVE file; a chunk's size field says its body's length unless sizes gives
    another value for that chunk's index (a stream's "unknown", a lie). */
inline std::string riffFile (const std::vector<FileChunk>& chunks, std::map<size_t, std::uint32_t> sizes = {})
{
    std::string body = "WAVE";
    for (size_t i = 0; i < chunks.size(); ++i)
    {
        const auto& c = chunks[i];
        body += c.id + littleEndian (sizes.count (i) != 0 ? sizes[i] : c.body.size(), 4) + c.body;
        if (c.body.size() % 2 != 0)
            body.push_back ('\0');
    }
    return "RIFF" + littleEndian (body.size(), 4) + body;
}

inline std::string aiffFile (const std::vector<FileChunk>& chunks)
{
    std::string body = "AIFF";
    for (const auto& c : chunks)
    {
        body += c.id + bigEndian (c.body.size(), 4) + c.body;
        if (c.body.size() % 2 != 0)
            body.push_back ('\0');
    }
    return "FORM" + bigEndian (body.size(), 4) + body;
}

/** An IEEE 754 80-bit extended float, as AIFF stores its sample rate (a positive one; zeros otherwise). */
inline std::string extendedFloat (double value)
{
    if (! (value > 0.0))
        return std::string (10, '\0');

    int exponent = 0;
    const double fraction = std::frexp (value, &exponent); // value = fraction * 2^exponent, fraction in [0.5, 1)
    const auto mantissa = static_cast<std::uint64_t> (std::ldexp (fraction, 64));
    return bigEndian (static_cast<std::uint64_t> (16383 + exponent - 1), 2) + bigEndian (mantissa, 8);
}

/** AIFF's COMM. */
inline FileChunk commChunk (int channels, std::uint32_t frames, int bits, double rate)
{
    return { "COMM", bigEndian (static_cast<unsigned> (channels), 2) + bigEndian (frames, 4)
                         + bigEndian (static_cast<unsigned> (bits), 2) + extendedFloat (rate) };
}

/** Interleaved integers in bytesPerSample bytes, little- or big-endian, of left-justified 32-bit
    samples. */
inline std::string pcmBytes (const std::vector<std::int32_t>& leftJustified, int bytesPerSample, bool big)
{
    std::string out;
    for (auto v : leftJustified)
    {
        const auto u = static_cast<std::uint32_t> (v) >> (32 - 8 * bytesPerSample);
        out += big ? bigEndian (u, bytesPerSample) : littleEndian (u, bytesPerSample);
    }
    return out;
}

/** Noise at about -6 dBFS, left-justified, with 24 significant bits (what a float carries). */
inline std::vector<std::int32_t> noise24 (size_t count, unsigned seed = 3)
{
    std::mt19937 rng (seed);
    std::vector<std::int32_t> v (count);
    for (auto& s : v)
        s = std::uniform_int_distribution<std::int32_t> (-(1 << 22), 1 << 22) (rng) * 256;
    return v;
}

inline void writeBytes (const juce::File& file, const std::string& bytes) { file.replaceWithData (bytes.data(), bytes.size()); }

inline std::string readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

/** The chunks of a RIFF/RF64 or FORM file in order, the audio chunk's body included. */
inline std::vector<FileChunk> chunksOf (const juce::File& file)
{
    const auto bytes = readBytes (file);
    const bool aiff = bytes.compare (0, 4, "FORM") == 0;
    std::vector<FileChunk> chunks;

    for (size_t pos = 12; pos + 8 <= bytes.size();)
    {
        const auto* p = reinterpret_cast<const unsigned char*> (bytes.data() + pos + 4);
        const std::uint32_t size =
            aiff ? (std::uint32_t { p[0] } << 24 | std::uint32_t { p[1] } << 16 | std::uint32_t { p[2] } << 8 | p[3])
                 : (std::uint32_t { p[3] } << 24 | std::uint32_t { p[2] } << 16 | std::uint32_t { p[1] } << 8 | p[0]);
        chunks.push_back ({ bytes.substr (pos, 4), bytes.substr (pos + 8, size) });
        pos += 8 + size + (size & 1);
    }

    return chunks;
}

inline const FileChunk* findChunk (const std::vector<FileChunk>& chunks, const std::string& id)
{
    for (const auto& c : chunks)
        if (c.id == id)
            return &c;
    return nullptr;
}

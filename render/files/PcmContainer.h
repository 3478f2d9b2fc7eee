#pragma once

#include "render/base/Failure.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace render
{

/** Metadata is kept in memory to be written again: past these it is not a file describing
    itself (the audio of a file over 4 GB whose 32-bit sizes wrapped reads as chunks). */
constexpr std::uint64_t kMaxMetadataBytes = 64u << 20;
constexpr size_t kMaxChunks = 4096;

/** The sample rates a file may give: no recorder or converter writes one outside them. */
constexpr double kMinSampleRate = 1.0, kMaxSampleRate = 1536000.0;

/** How a WAV or AIFF file lays out its samples. */
struct PcmFormat
{
    int numChannels = 0;
    double sampleRate = 0.0;
    int bytesPerSample = 0; // in the file
    int significantBits = 0; // the file's bit depth (the valid bits of a wider container)
    bool floatingPoint = false;
    bool bigEndian = false;
    bool unsignedBytes = false; // 8-bit WAV stores its samples offset by 128

    int bytesPerFrame() const noexcept { return bytesPerSample * numChannels; }
};

/** A chunk as the file holds it, without its pad byte. */
struct Chunk
{
    std::string id; // four characters
    std::string body;
};

/** A WAV (RIFF, RF64) or AIFF (AIFF, AIFF-C) file: its format, where its audio lies, and every
    other chunk in order, as found. */
struct PcmContainer
{
    enum class Kind
    {
        riff,
        rf64,
        aiff,
        aifc
    };

    Kind kind = Kind::riff;
    PcmFormat format;
    std::uint64_t dataOffset = 0; // the first byte of the first frame
    std::int64_t frames = 0;

    /** The header gives no length for the audio (a file written to a pipe, or by a recorder that
        never closed it): it was taken to run to the end of the file. */
    bool lengthUnknown = false;

    /** Chunks before and after the audio chunk (fmt and COMM among them; not data, SSND or
        ds64, which a writer makes anew). */
    std::vector<Chunk> before, after;

    /** What the reader noticed and read past: a line on standard error each. */
    juce::StringArray notes;

    /** AIFF only: SSND's offset and block size fields, and the bytes the offset skips, kept as found. */
    std::uint32_t ssndOffset = 0, ssndBlockSize = 0;
    std::string ssndOffsetBytes;

    bool isWav() const noexcept { return kind == Kind::riff || kind == Kind::rf64; }
};

/** Reads the structure of a WAV or AIFF file and checks it against the file's size: a header
    that promises more audio than the file holds is refused, as are fields that contradict each
    other and a format we cannot decode, each with a sentence that says which. Memory is bounded
    by the metadata kept (at most kMaxMetadataBytes in kMaxChunks chunks), never by the file:
    zeros after the audio are padding, dropped with a note. Nothing (no value and no failure) when the file is
    neither WAV nor AIFF. */
std::optional<Expected<PcmContainer>> readPcmContainer (const juce::File& file);

} // namespace render

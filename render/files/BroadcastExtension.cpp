/*
 * Edits the body of a Broadcast Wave extension chunk for a processed copy. It appends a line to
 * the coding history and encodes the five loudness fields as 16-bit little-endian hundredths.
 */
#include "render/files/BroadcastExtension.h"

#include "render/files/ByteOrder.h"

#include <algorithm>
#include <cmath>

namespace render::bext
{

namespace
{
    constexpr size_t kVersionOffset = 346;
    constexpr size_t kCodingHistoryOffset = 602;
    constexpr std::uint16_t kNoValue = 0x7fff;

    std::uint16_t hundredths (const std::optional<double>& v)
    {
        if (! v || ! std::isfinite (*v))
            return kNoValue;

        const auto scaled = std::lround (*v * 100.0);
        // Clamped to −32767..32766 so a figure never takes the no-value code. −23.456 becomes
        // −2346, stored as its 16-bit two's complement.
        return static_cast<std::uint16_t> (static_cast<std::int16_t> (std::clamp (scaled, -32767L, 32766L)));
    }
} // namespace

std::string withCodingHistory (const std::string& body, const std::string& line)
{
    auto out = body;

    // A body too short to reach the history is padded with NULs, so an empty body gives 602 NULs
    // followed directly by the line.
    if (out.size() < kCodingHistoryOffset)
        out.resize (kCodingHistoryOffset, '\0');

    // The history is text to the end of the chunk; writers pad it with NULs.
    while (out.size() > kCodingHistoryOffset && out.back() == '\0')
        out.pop_back();

    // An existing history that does not end in a newline is ended with CR LF first.
    if (out.size() > kCodingHistoryOffset && out.back() != '\n')
        out += "\r\n";

    return out + line;
}

bool hasLoudness (const std::string& body)
{
    // The length test also covers the 2-byte version read at its offset.
    return body.size() >= kLoudnessOffset + kLoudnessBytes && bytes::le16 (bytes::at (body) + kVersionOffset) >= 2;
}

std::string loudnessFields (const OutputFigures& f)
{
    std::string out;
    for (const auto& v : { f.integratedLufs, f.rangeLu, f.truePeakDbtp, f.maxMomentaryLufs, f.maxShortTermLufs })
        bytes::putLe (out, hundredths (v), 2);
    return out;
}

} // namespace render::bext

#pragma once

#include "render/files/AudioFile.h"

#include <string>

namespace render
{

/** The body of a Broadcast Wave 'bext' chunk (EBU Tech 3285) as a processed copy carries it. */
namespace bext
{

    /** The same chunk, its version kept, with one line appended to its coding history (EBU R 98). */
    std::string withCodingHistory (const std::string& body, const std::string& line);

    /** Where a version 2 chunk holds its loudness figures (value, range, maximum true peak,
    momentary and short-term), which the output's own figures replace; none before version 2. */
    bool hasLoudness (const std::string& body);

    constexpr size_t kLoudnessOffset = 412;
    constexpr size_t kLoudnessBytes = 10;

    /** The five loudness fields (hundredths, 0x7fff where the output has no such figure). */
    std::string loudnessFields (const OutputFigures& figures);

} // namespace bext

} // namespace render

#pragma once

#include "render/base/Failure.h"
#include "render/files/ByteHash.h"

#include <juce_core/juce_core.h>

#include <string>

namespace render
{

/** Reads a finished file back: a failure unless it is exactly fileSize bytes long, starts with
    head (its header, which writers complete last) and holds after it what was written (rest,
    the running hash of the audio and all that follows it). */
Outcome checkWrittenBytes (const juce::File& file, const std::string& head, const ByteHash& rest, std::uint64_t fileSize);

/** The failure of a written file that does not read back as written, and why. */
Failure notAsWritten (const juce::File& file, const juce::String& why);

} // namespace render

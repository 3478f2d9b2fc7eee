/*
 * Checks a written file by reading it back: first its size, then its header byte for byte, then
 * everything after the header, hashed in chunks and compared with the hash taken while writing.
 * Each mismatch becomes a failure through notAsWritten, naming the file and the reason.
 */
#include "render/files/WrittenBytes.h"

#include "render/files/RawFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace render
{

Failure notAsWritten (const juce::File& file, const juce::String& why)
{
    return fileFailure ("the written file " + quoted (file) + " does not read back as written: " + why);
}

Outcome checkWrittenBytes (const juce::File& file, const std::string& head, const ByteHash& rest, std::uint64_t fileSize)
{
    const RawFile raw (file);

    if (! raw.isOpen())
        return notAsWritten (file, raw.errorText());

    if (raw.size() != fileSize)
        return notAsWritten (file, "it holds " + juce::String (static_cast<juce::int64> (raw.size())) + " bytes, not "
                                       + juce::String (static_cast<juce::int64> (fileSize)));

    // At least 1 MiB, or larger when the header is, so the header fits in one read.
    std::vector<char> buffer (std::max<size_t> (1 << 20, head.size()));

    if (raw.readAt (buffer.data(), head.size(), 0) != head.size() || std::memcmp (buffer.data(), head.data(), head.size()) != 0)
        return notAsWritten (file, "its header differs from the one written");

    ByteHash found;

    for (std::uint64_t position = head.size(); position < fileSize;)
    {
        const auto n = raw.readAt (buffer.data(),
                                   static_cast<size_t> (std::min<std::uint64_t> (buffer.size(), fileSize - position)), position);

        // Zero bytes before fileSize means either an error or a file that ended before the size it
        // reported.
        if (n == 0)
            return notAsWritten (file, raw.errorText().isNotEmpty() ? raw.errorText() : juce::String ("it ended early"));

        found.add (buffer.data(), n);
        position += n;
    }

    // Both the hash and the byte count must match.
    if (found.value() != rest.value() || found.numBytes() != rest.numBytes())
        return notAsWritten (file, "its bytes differ from those written");

    return std::nullopt;
}

} // namespace render

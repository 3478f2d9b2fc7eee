/*
 * Reads a just-written file back through POSIX calls and compares it with what was written. Its
 * size must match, its first bytes must equal the written head exactly, and the rest must give the
 * same ByteHash and byte count. Any mismatch or read error becomes a failure naming the file.
 */
#include "render/WrittenBytes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace render
{

Failure notAsWritten (const juce::File& file, const juce::String& why)
{
    return fileFailure ("the written file " + quoted (file) + " does not read back as written: " + why);
}

Outcome checkWrittenBytes (const juce::File& file, const std::string& head, const ByteHash& rest, std::uint64_t fileSize)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return notAsWritten (file, std::strerror (errno));

    struct stat st
    {};
    // outcome starts empty and each check below may set it. Once the open has succeeded, the
    // descriptor is closed whatever outcome holds.
    Outcome outcome;

    if (::fstat (fd, &st) != 0 || static_cast<std::uint64_t> (st.st_size) != fileSize)
    {
        outcome = notAsWritten (file, "it holds " + juce::String (static_cast<juce::int64> (st.st_size)) + " bytes, not "
                                          + juce::String (static_cast<juce::int64> (fileSize)));
    }
    else
    {
        // The buffer is at least one MiB, and at least the head's size, so the head is read in one
        // call.
        std::vector<char> buffer (std::max<size_t> (1 << 20, head.size()));
        ByteHash found;

        if (::pread (fd, buffer.data(), head.size(), 0) != static_cast<ssize_t> (head.size())
            || std::memcmp (buffer.data(), head.data(), head.size()) != 0)
            outcome = notAsWritten (file, "its header differs from the one written");

        // Reading stops at the first failure; a head that differs skips the loop entirely.
        for (std::uint64_t position = head.size(); position < fileSize && ! outcome;)
        {
            const auto n = ::pread (fd, buffer.data(), buffer.size(), static_cast<off_t> (position));

            // An interrupted read is retried at the same position.
            if (n < 0 && errno == EINTR)
                continue;

            // A read of 0 before fileSize is reached means the file ended before the size fstat
            // gave.
            if (n <= 0)
            {
                outcome = notAsWritten (file, n < 0 ? juce::String (std::strerror (errno)) : juce::String ("it ended early"));
                break;
            }

            found.add (buffer.data(), static_cast<size_t> (n));
            position += static_cast<std::uint64_t> (n);
        }

        if (! outcome && (found.value() != rest.value() || found.numBytes() != rest.numBytes()))
            outcome = notAsWritten (file, "its bytes differ from those written");
    }

    ::close (fd);
    return outcome;
}

} // namespace render

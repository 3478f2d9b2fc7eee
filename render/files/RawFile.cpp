/*
 * Reads a file by position through a read-only descriptor, recording at open either its size or
 * the system's error text. readAt repeats pread until all bytes arrive, and read() builds a string
 * capped by the size seen at open.
 */
#include "render/files/RawFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace render
{

RawFile::RawFile (const juce::File& file)
{
    fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    struct stat st
    {};

    if (fd < 0 || ::fstat (fd, &st) != 0)
        error = std::strerror (errno);
    else
        bytes = static_cast<std::uint64_t> (st.st_size);
}

RawFile::~RawFile()
{
    if (fd >= 0)
        ::close (fd);
}

size_t RawFile::readAt (void* destination, size_t numBytes, std::uint64_t offset) const
{
    auto* out = static_cast<char*> (destination);
    size_t done = 0;

    while (done < numBytes)
    {
        const auto n = ::pread (fd, out + done, numBytes - done, static_cast<off_t> (offset + done));

        // Interrupted reads are retried; other errors stop the loop, so done holds only what was
        // read.
        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0)
            error = std::strerror (errno);

        if (n <= 0)
            break;

        done += static_cast<size_t> (n);
    }

    return done;
}

std::string RawFile::read (std::uint64_t offset, size_t numBytes) const
{
    if (offset >= bytes)
        return {};

    // With bytes 100, offset 90 and numBytes 20, this asks for 10.
    std::string out (static_cast<size_t> (std::min<std::uint64_t> (numBytes, bytes - offset)), '\0');
    out.resize (readAt (out.data(), out.size(), offset));
    return out;
}

} // namespace render

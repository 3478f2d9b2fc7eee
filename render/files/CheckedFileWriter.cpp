/*
 * Buffers writes in memory and sends them to the file with pwrite at explicit offsets, so writeAt
 * can patch earlier bytes without moving any file position. written counts every byte handed to
 * write, and flushed counts those already passed to the descriptor. The first failure is kept in
 * error; after it, write does nothing, and finish reports it once the file is closed.
 */
#include "render/files/CheckedFileWriter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace render
{

namespace
{
    constexpr size_t kBufferBytes = 1 << 20;
}

CheckedFileWriter::CheckedFileWriter (const juce::File& f) : file (f)
{
    buffer.reserve (kBufferBytes);
    // Without O_CREAT the file must already exist; O_TRUNC empties it so that stale bytes cannot
    // remain behind a shorter output.
    fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_TRUNC | O_CLOEXEC);

    if (fd < 0)
        fail ("cannot open");
}

CheckedFileWriter::~CheckedFileWriter()
{
    if (fd >= 0)
        ::close (fd);
}

void CheckedFileWriter::fail (const juce::String& what)
{
    if (error.isEmpty())
        error = what + " " + quoted (file) + ": " + juce::String (std::strerror (errno));
}

void CheckedFileWriter::writeAll (const char* data, size_t numBytes, std::uint64_t offset)
{
    // pwrite may take fewer bytes than asked, so the loop resends the rest; a call interrupted by
    // a signal (EINTR) is simply retried.
    while (numBytes > 0 && ! failed())
    {
        const auto n = ::pwrite (fd, data, numBytes, static_cast<off_t> (offset));

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
        {
            // A write that takes nothing without an error is a full device as well.
            if (n == 0)
                errno = ENOSPC;
            fail ("cannot write");
            return;
        }

        data += n;
        offset += static_cast<std::uint64_t> (n);
        numBytes -= static_cast<size_t> (n);
    }
}

void CheckedFileWriter::flushBuffer()
{
    // Writing at flushed places the buffered bytes directly behind those already sent.
    writeAll (buffer.data(), buffer.size(), flushed);
    flushed += buffer.size();
    buffer.clear();
}

void CheckedFileWriter::write (const void* data, size_t numBytes)
{
    if (failed())
        return;

    const auto* bytes = static_cast<const char*> (data);
    written += numBytes;

    // Flushing before the block is added keeps the bytes in the order write received them.
    if (buffer.size() + numBytes > kBufferBytes)
        flushBuffer();

    // By this point the buffer is empty, so a block of 1 MB or more goes straight to the file at
    // flushed without being copied.
    if (numBytes >= kBufferBytes)
    {
        writeAll (bytes, numBytes, flushed);
        flushed += numBytes;
        return;
    }

    buffer.insert (buffer.end(), bytes, bytes + numBytes);
}

void CheckedFileWriter::writeAt (std::uint64_t offset, const void* data, size_t numBytes)
{
    jassert (offset + numBytes <= written);
    // Flushing first means the bytes being patched are on the file already, so a later flush of
    // the buffer cannot overwrite the patch.
    flushBuffer();
    writeAll (static_cast<const char*> (data), numBytes, offset);
}

Outcome CheckedFileWriter::finish()
{
    if (fd >= 0)
    {
        flushBuffer();

        // fsync runs only if nothing has failed, but close is always attempted, and an error from
        // close also counts as a failed write.
        if (! failed() && ::fsync (fd) != 0)
            fail ("cannot write");

        if (::close (fd) != 0)
            fail ("cannot write");

        fd = -1;
    }

    if (failed())
        return fileFailure (error);

    return std::nullopt;
}

} // namespace render

#pragma once

#include "render/base/Failure.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace render
{

/** Writes a file through its descriptor and believes no call it has not checked: every write
    is repeated until all its bytes are taken, and the first error (a full disk, a file-size
    limit, a failing device) sticks and is reported by finish(), which also flushes the data to
    the device before the file counts as written. */
class CheckedFileWriter
{
public:
    /** Opens an existing file (the temporary output) for writing from its start. */
    explicit CheckedFileWriter (const juce::File& file);
    ~CheckedFileWriter();

    void write (const void* data, size_t numBytes);

    /** Overwrites bytes already written (a header completed at the end). */
    void writeAt (std::uint64_t offset, const void* data, size_t numBytes);

    /** Bytes written so far: the position of the next write. */
    std::uint64_t position() const noexcept { return written; }

    bool failed() const noexcept { return ! error.isEmpty(); }

    /** Writes what is buffered, syncs it to the device and closes the file. */
    Outcome finish();

private:
    void flushBuffer();
    void writeAll (const char* data, size_t numBytes, std::uint64_t offset);
    void fail (const juce::String& what);

    juce::File file;
    int fd = -1;
    std::vector<char> buffer;
    std::uint64_t written = 0, flushed = 0;
    juce::String error;

    JUCE_DECLARE_NON_COPYABLE (CheckedFileWriter)
};

} // namespace render

#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace render
{

/** A file read by position, through its descriptor: what the audio readers and the check of a
    written file share. Every read is repeated until it has all its bytes, the file ends or the
    system reports an error. */
class RawFile
{
public:
    explicit RawFile (const juce::File& file);
    ~RawFile();

    bool isOpen() const noexcept { return fd >= 0; }

    /** The file's size when it was opened. */
    std::uint64_t size() const noexcept { return bytes; }

    /** Up to numBytes from offset into destination; fewer where the file ends, and errorText()
        says why when the system refused. */
    size_t readAt (void* destination, size_t numBytes, std::uint64_t offset) const;

    /** numBytes from offset, or fewer where the file ends. */
    std::string read (std::uint64_t offset, size_t numBytes) const;

    /** The system's reason for the last failed open or read. */
    juce::String errorText() const { return error; }

private:
    int fd = -1;
    std::uint64_t bytes = 0;
    mutable juce::String error;

    JUCE_DECLARE_NON_COPYABLE (RawFile)
};

} // namespace render

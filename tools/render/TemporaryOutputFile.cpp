/*
 * Writes a result under a hidden temporary name beside its destination, and moves it into place
 * only when commit is called. This way a partial file is not left at the final path. create makes
 * the file with mkstemp, openStream opens a stream onto it, and commit renames or links it to the
 * destination. The destructor deletes the temporary unless commit succeeded. While a slot is free,
 * the temporary path is also recorded in a fixed table, so SIGINT, SIGTERM or SIGHUP can delete it
 * before the process ends.
 */
#include "tools/render/TemporaryOutputFile.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace render
{

namespace
{
    // Paths the signal handler removes: fixed storage, since the handler may not allocate.
    constexpr int kSlots = 4;
    // The size includes the terminating zero, so any path of 4096 bytes or more gets no slot.
    constexpr size_t kPathBytes = 4096;
    char pendingPaths[kSlots][kPathBytes];
    volatile std::sig_atomic_t pendingUsed[kSlots];

    // Deletes every recorded file, puts back the default action and raises the signal again. The
    // process then ends with that signal's usual status.
    extern "C" void removePendingAndDie (int signalNumber)
    {
        for (int i = 0; i < kSlots; ++i)
            if (pendingUsed[i] != 0)
                ::unlink (pendingPaths[i]);

        // The default action must be restored first, or raise would re-enter this handler instead
        // of ending the process.
        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
    }

    int claimSlot (const juce::String& path)
    {
        const auto utf8 = path.toRawUTF8();
        const auto length = std::strlen (utf8);

        if (length >= kPathBytes)
            return -1;

        // Runs once, on the first path that fits. A run whose paths are all too long never
        // installs the handlers.
        static const bool handlersInstalled = [] {
            for (int sig : { SIGINT, SIGTERM, SIGHUP })
                std::signal (sig, removePendingAndDie);
            return true;
        }();
        juce::ignoreUnused (handlersInstalled);

        for (int i = 0; i < kSlots; ++i)
        {
            if (pendingUsed[i] == 0)
            {
                // The path is copied in full before the flag is set, so the handler never reads a
                // half-written path.
                std::memcpy (pendingPaths[i], utf8, length + 1);
                pendingUsed[i] = 1;
                return i;
            }
        }

        // When all four slots are taken, the destructor still deletes the file, but a signal will
        // not.
        return -1;
    }

    void releaseSlot (int slot)
    {
        if (slot >= 0)
            pendingUsed[slot] = 0;
    }

    juce::String systemError() { return juce::String (std::strerror (errno)); }
} // namespace

std::unique_ptr<TemporaryOutputFile> TemporaryOutputFile::create (const juce::File& finalFile, juce::String& error)
{
    const auto folder = finalFile.getParentDirectory();
    // A pattern such as ".out.wav.XXXXXX" in the same folder keeps the later rename within one
    // file system. Renames across file systems fail.
    auto pattern = folder.getChildFile ("." + finalFile.getFileName() + ".XXXXXX").getFullPathName().toStdString();

    // mkstemp overwrites the Xs in the buffer, so pattern afterwards holds the real name used
    // below.
    const int fd = ::mkstemp (pattern.data());

    if (fd < 0)
    {
        error = "cannot create a file in '" + folder.getFullPathName() + "': " + systemError();
        return nullptr;
    }

    // mkstemp makes the file private; the result gets the permissions any new file would.
    const mode_t mask = ::umask (0);
    ::umask (mask);
    ::fchmod (fd, 0666 & ~mask);
    ::close (fd);

    const juce::File temporaryFile { juce::String (pattern) };
    // The slot is -1 if the path is too long or no slot is free; the file works the same either
    // way.
    const int slot = claimSlot (temporaryFile.getFullPathName());
    return std::unique_ptr<TemporaryOutputFile> (new TemporaryOutputFile (finalFile, temporaryFile, slot));
}

TemporaryOutputFile::TemporaryOutputFile (juce::File finalFile, juce::File temporaryFile, int slotIndex)
    : destination (std::move (finalFile)), temporary (std::move (temporaryFile)), slot (slotIndex)
{}

TemporaryOutputFile::~TemporaryOutputFile()
{
    // Any exit before a successful commit deletes the temporary file.
    if (! committed)
        ::unlink (temporary.getFullPathName().toRawUTF8());

    releaseSlot (slot);
}

std::unique_ptr<juce::FileOutputStream> TemporaryOutputFile::openStream() const
{
    // The stream has a 1 MiB buffer. A FileOutputStream opens an existing file at its end, and
    // mkstemp has already created this one, so the stream rewinds and truncates it to start from
    // empty.
    auto stream = std::make_unique<juce::FileOutputStream> (temporary, 1 << 20);

    if (stream->failedToOpen() || ! stream->setPosition (0) || stream->truncate().failed())
        return nullptr;

    return stream;
}

bool TemporaryOutputFile::commit (bool replace, juce::String& error)
{
    const auto from = temporary.getFullPathName().toStdString();
    const auto to = destination.getFullPathName().toStdString();

    if (replace)
    {
        // rename replaces an existing destination in one step.
        if (::rename (from.c_str(), to.c_str()) != 0)
        {
            error = "cannot rename the finished file to '" + destination.getFullPathName() + "': " + systemError();
            return false;
        }
    }
    else
    {
        // A hard link never replaces an existing name; file systems without links fall back
        // to a plain rename after a last check.
        if (::link (from.c_str(), to.c_str()) == 0)
        {
            ::unlink (from.c_str());
        }
        else if (errno == EEXIST)
        {
            // EEXIST means the destination was created after writing began.
            error = "'" + destination.getFullPathName() + "' appeared while writing; add --force to replace it";
            return false;
        }
        else if (destination.exists() || ::rename (from.c_str(), to.c_str()) != 0)
        {
            error = "cannot move the finished file to '" + destination.getFullPathName() + "': " + systemError();
            return false;
        }
    }

    // The slot is released at once, so a later signal does not touch the old temporary path.
    // Setting it to -1 stops the destructor from releasing a slot that another file may have
    // claimed since.
    committed = true;
    releaseSlot (slot);
    slot = -1;
    return true;
}

} // namespace render

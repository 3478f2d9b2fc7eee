#include "render/files/TemporaryOutputFile.h"

#include "render/files/CheckedFileWriter.h"
#include "render/files/WrittenBytes.h"

#include <atomic>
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
    // Paths the signal handler removes: fixed storage, since the handler may not allocate. A
    // batch writes several files at once from several threads; a slot is claimed (1) while its
    // paths are copied and only read by the handler once it holds whole paths (2); a file being
    // removed after a failure is marked (3) before it goes.
    constexpr int kSlots = 256;
    constexpr size_t kPathBytes = 4096;
    char pendingPaths[kSlots][kPathBytes];
    char pendingFinal[kSlots][kPathBytes];
    std::atomic<int> pendingState[kSlots];
    static_assert (std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

    // Files already under their final names, for the last words of a stopped run: each file of
    // a run takes its name as soon as it is complete, so a stop leaves those and says which.
    constexpr int kDoneSlots = 1024;
    char donePaths[kDoneSlots][kPathBytes];
    std::atomic<int> doneCount { 0 }, doneReady[kDoneSlots];

    void say (const char* text) { juce::ignoreUnused (::write (STDERR_FILENO, text, std::strlen (text))); }

    bool isDone (const char* path, int done)
    {
        for (int i = 0; i < done; ++i)
            if (doneReady[i].load() != 0 && std::strcmp (donePaths[i], path) == 0)
                return true;
        return false;
    }

    /** Whether a pending file has already taken its final name: its temporary name is gone
        (renamed) or is a second link to the final file (linked, not yet unlinked). A stop that
        lands inside the commit must count it, since it stays. */
    bool tookItsName (int slot)
    {
        struct stat temporary
        {
        }, final {};
        if (::stat (pendingFinal[slot], &final) != 0)
            return false;
        if (::stat (pendingPaths[slot], &temporary) != 0)
            return errno == ENOENT;
        return temporary.st_dev == final.st_dev && temporary.st_ino == final.st_ino;
    }

    extern "C" void removePendingAndDie (int signalNumber)
    {
        // Read from the disk, not from what was planned: a commit cut short still counts, once.
        const int done = std::min (doneCount.load(), kDoneSlots);
        bool committing[kSlots] {};
        bool any = done > 0;
        for (int i = 0; i < kSlots; ++i)
            if (const int state = pendingState[i].load(); state >= 2)
            {
                committing[i] = state == 2 && tookItsName (i) && ! isDone (pendingFinal[i], done);
                any = any || committing[i];
                ::unlink (pendingPaths[i]);
            }

        say (! any ? "dorvi-render: stopped by a signal; no file was written\n"
                   : "dorvi-render: stopped by a signal; these files were complete and are kept:\n");

        for (int i = 0; i < done; ++i)
            if (doneReady[i].load() != 0)
            {
                say ("  ");
                say (donePaths[i]);
                say ("\n");
            }

        for (int i = 0; i < kSlots; ++i)
            if (committing[i])
            {
                say ("  ");
                say (pendingFinal[i]);
                say ("\n");
            }

        if (doneCount.load() > kDoneSlots)
            say ("  and more\n");

        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
    }

    void rememberDone (const juce::String& path)
    {
        const int index = doneCount++;
        const auto utf8 = path.toRawUTF8();

        if (index >= kDoneSlots || std::strlen (utf8) >= kPathBytes)
            return;

        std::memcpy (donePaths[index], utf8, std::strlen (utf8) + 1);
        doneReady[index].store (1);
    }

    int claimSlot (const juce::String& path, const juce::String& finalPath)
    {
        const auto utf8 = path.toRawUTF8();
        const auto length = std::strlen (utf8);
        const auto finalUtf8 = finalPath.toRawUTF8();
        const auto finalLength = std::strlen (finalUtf8);

        if (length >= kPathBytes || finalLength >= kPathBytes)
            return -1;

        static const bool handlersInstalled = [] {
            for (int sig : { SIGINT, SIGTERM, SIGHUP })
                std::signal (sig, removePendingAndDie);
            return true;
        }();
        juce::ignoreUnused (handlersInstalled);

        for (int i = 0; i < kSlots; ++i)
        {
            if (int expected = 0; pendingState[i].compare_exchange_strong (expected, 1))
            {
                std::memcpy (pendingPaths[i], utf8, length + 1);
                std::memcpy (pendingFinal[i], finalUtf8, finalLength + 1);
                pendingState[i].store (2);
                return i;
            }
        }

        return -1;
    }

    void releaseSlot (int slot)
    {
        if (slot >= 0)
            pendingState[slot].store (0);
    }

    juce::String systemError() { return juce::String (std::strerror (errno)); }
} // namespace

Expected<std::unique_ptr<TemporaryOutputFile>> TemporaryOutputFile::create (const juce::File& finalFile)
{
    const auto folder = finalFile.getParentDirectory();
    auto pattern = folder.getChildFile ("." + finalFile.getFileName() + ".XXXXXX").getFullPathName().toStdString();

    const int fd = ::mkstemp (pattern.data());

    if (fd < 0)
        return fileFailure ("cannot create a file in " + quoted (folder) + ": " + systemError());

    // mkstemp makes the file private; the result gets the permissions any new file would.
    const mode_t mask = ::umask (0);
    ::umask (mask);
    ::fchmod (fd, 0666 & ~mask);
    ::close (fd);

    const juce::File temporaryFile { juce::String (pattern) };
    const int slot = claimSlot (temporaryFile.getFullPathName(), finalFile.getFullPathName());
    return std::unique_ptr<TemporaryOutputFile> (new TemporaryOutputFile (finalFile, temporaryFile, slot));
}

TemporaryOutputFile::TemporaryOutputFile (juce::File finalFile, juce::File temporaryFile, int slotIndex)
    : destination (std::move (finalFile)), temporary (std::move (temporaryFile)), slot (slotIndex)
{}

TemporaryOutputFile::~TemporaryOutputFile()
{
    if (! committed)
    {
        // Marked as going first: a stop meanwhile removes it too, and never counts it as kept.
        if (slot >= 0)
            pendingState[slot].store (3);
        ::unlink (temporary.getFullPathName().toRawUTF8());
    }

    releaseSlot (slot);
}

Failure TemporaryOutputFile::named (Failure failure) const
{
    failure.message = failure.message.replace (quoted (temporary), quoted (destination));
    return failure;
}

Outcome TemporaryOutputFile::writeVerified (const juce::MemoryBlock& bytes) const
{
    CheckedFileWriter writer (temporary);
    writer.write (bytes.getData(), bytes.getSize());

    if (auto failure = writer.finish())
        return failure;

    ByteHash written;
    written.add (bytes.getData(), bytes.getSize());
    return checkWrittenBytes (temporary, {}, written, bytes.getSize());
}

Outcome TemporaryOutputFile::commit (bool replace)
{
    const auto from = temporary.getFullPathName().toStdString();
    const auto to = destination.getFullPathName().toStdString();

    if (replace)
    {
        if (::rename (from.c_str(), to.c_str()) != 0)
            return fileFailure ("cannot rename the finished file to " + quoted (destination) + ": " + systemError());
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
            return fileFailure (quoted (destination) + " appeared while writing; add --force to replace it");
        }
        else if (destination.exists() || ::rename (from.c_str(), to.c_str()) != 0)
        {
            return fileFailure ("cannot move the finished file to " + quoted (destination) + ": " + systemError());
        }
    }

    // The rename is in the folder's own data: without this a crash could still lose it.
    if (const int folder = ::open (destination.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        folder >= 0)
    {
        ::fsync (folder);
        ::close (folder);
    }

    committed = true;
    rememberDone (destination.getFullPathName());
    releaseSlot (slot);
    slot = -1;
    return std::nullopt;
}

} // namespace render

#include "processor/AtomicFileWrite.h"

#include <atomic>
#include <optional>

#if ! JUCE_WINDOWS
#include <cerrno>
#include <climits>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace atomic_file
{
std::function<void (const std::string&)> beforeRenameForTesting;

#if JUCE_WINDOWS

bool replaceContents (const juce::File& path, const std::string& contents)
{
    if (path.isDirectory())
        return false;
    path.getParentDirectory().createDirectory();
    return path.replaceWithData (contents.data(), contents.size());
}

void removeAbandonedTemporaries (const juce::File&) {}

#else

namespace
{
    /** The file a path's symbolic links lead to (the path itself when it is none), or nothing when
    they go round in a loop or cannot be read. A link that leads nowhere yet still names where
    the file is to be. */
    std::optional<std::string> followLinks (std::string path)
    {
        for (int hops = 0; hops < 40; ++hops)
        {
            struct stat info
            {};
            if (::lstat (path.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
                return path;

            char target[PATH_MAX];
            const auto length = ::readlink (path.c_str(), target, sizeof target);
            if (length <= 0 || static_cast<size_t> (length) >= sizeof target)
                return {};

            std::string next (target, static_cast<size_t> (length));
            if (next.front() != '/')
                next = path.substr (0, path.find_last_of ('/') + 1) + next;
            path = std::move (next);
        }

        return {};
    }

    std::string folderOf (const std::string& path)
    {
        const auto slash = path.find_last_of ('/');
        return slash == 0 ? "/" : path.substr (0, slash);
    }

    std::string nameOf (const std::string& path) { return path.substr (path.find_last_of ('/') + 1); }

    /** ".NAME.PID-N.tmp": hidden, this writer's alone, and telling whose it was. */
    std::string temporaryPrefix (const std::string& name) { return "." + name + "."; }

    std::string temporaryName (const std::string& name)
    {
        static std::atomic<unsigned> counter { 0 };
        return temporaryPrefix (name) + std::to_string (::getpid()) + "-" + std::to_string (++counter) + ".tmp";
    }

    /** The writer's process id in a temporary name of ours, or 0 when the name is not one. */
    pid_t writerOf (const std::string& entry, const std::string& name)
    {
        const auto prefix = temporaryPrefix (name);
        if (entry.compare (0, prefix.size(), prefix) != 0 || entry.size() < prefix.size() + 4
            || entry.compare (entry.size() - 4, 4, ".tmp") != 0)
            return 0;

        const auto digits = entry.substr (prefix.size(), entry.find ('-', prefix.size()) - prefix.size());
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of ("0123456789") != std::string::npos)
            return 0;
        return static_cast<pid_t> (std::stol (digits));
    }

    bool writeAll (int fd, const std::string& contents)
    {
        size_t done = 0;
        while (done < contents.size())
        {
            const auto n = ::write (fd, contents.data() + done, contents.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<size_t> (n);
        }
        return ::fsync (fd) == 0;
    }

    /** The new contents, complete and synced, under a temporary name of this writer's in the
    folder; the name, or nothing when the folder takes no file. */
    std::optional<std::string> writeTemporary (int folder, const std::string& name, const std::string& contents,
                                               std::optional<mode_t> keepMode)
    {
        // A new file gets what the umask allows of rw-r--r--; a replaced one keeps its permissions.
        constexpr mode_t mode = 0644;
        const auto permit = [keepMode] (int fd) { return ! keepMode || ::fchmod (fd, *keepMode) == 0; };

#ifdef O_TMPFILE
        // Nameless until complete: a kill while writing or syncing leaves nothing behind.
        if (const int fd = ::openat (folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode); fd >= 0)
        {
            std::optional<std::string> named;
            if (permit (fd) && writeAll (fd, contents))
            {
                const auto self = "/proc/self/fd/" + std::to_string (fd);
                for (int attempt = 0; attempt < 100 && ! named; ++attempt)
                {
                    const auto candidate = temporaryName (name);
                    if (::linkat (AT_FDCWD, self.c_str(), folder, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)
                        named = candidate;
                    else if (errno != EEXIST)
                        break;
                }
            }
            ::close (fd);
            if (named)
                return named;
        }
#endif

        // Where files cannot be made without a name (or /proc is missing), the name comes first.
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            const auto candidate = temporaryName (name);
            const int fd = ::openat (folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fd < 0 && errno == EEXIST)
                continue;
            if (fd < 0)
                return {};

            const bool written = permit (fd) && writeAll (fd, contents);
            ::close (fd);
            if (written)
                return candidate;

            ::unlinkat (folder, candidate.c_str(), 0);
            return {};
        }

        return {};
    }

    void removeAbandoned (int folder, const std::string& name)
    {
        const int listing = ::openat (folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listing < 0)
            return;

        DIR* dir = ::fdopendir (listing);
        if (dir == nullptr)
        {
            ::close (listing);
            return;
        }

        while (const auto* entry = ::readdir (dir))
        {
            const pid_t writer = writerOf (entry->d_name, name);
            // Another user's process answers EPERM: alive, and not ours to judge.
            if (writer > 0 && writer != ::getpid() && ::kill (writer, 0) != 0 && errno == ESRCH)
                ::unlinkat (folder, entry->d_name, 0);
        }

        ::closedir (dir);
    }
} // namespace

bool replaceContents (const juce::File& path, const std::string& contents)
{
    const auto target = followLinks (path.getFullPathName().toStdString());
    if (! target)
        return false;

    struct stat existing
    {};
    const bool exists = ::lstat (target->c_str(), &existing) == 0;
    if (exists && ! S_ISREG (existing.st_mode))
        return false;

    const auto folderPath = folderOf (*target), name = nameOf (*target);
    if (! juce::File (folderPath).createDirectory())
        return false;

    const int folder = ::open (folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;

    removeAbandoned (folder, name);

    bool replaced = false;
    const auto keepMode = exists ? std::optional<mode_t> (existing.st_mode & 07777) : std::nullopt;
    if (const auto temporary = writeTemporary (folder, name, contents, keepMode))
    {
        if (beforeRenameForTesting)
            beforeRenameForTesting (*temporary);

        replaced = ::renameat (folder, temporary->c_str(), folder, name.c_str()) == 0;
        if (replaced)
            ::fsync (folder); // the rename itself survives a power cut
        else
            ::unlinkat (folder, temporary->c_str(), 0);
    }

    ::close (folder);
    return replaced;
}

void removeAbandonedTemporaries (const juce::File& path)
{
    const auto target = followLinks (path.getFullPathName().toStdString());
    if (! target)
        return;

    const int folder = ::open (folderOf (*target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;

    removeAbandoned (folder, nameOf (*target));
    ::close (folder);
}

#endif
} // namespace atomic_file

#include "support/AudacityPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace
{
juce::String pipePath (const char* direction)
{
    return juce::String ("/tmp/audacity_script_pipe.") + direction + "." + juce::String (static_cast<int> (::getuid()));
}

juce::uint32 now() { return juce::Time::getMillisecondCounter(); }
} // namespace

AudacityPipe::AudacityPipe (int timeoutMs)
{
    const auto until = now() + static_cast<juce::uint32> (timeoutMs);

    // Opening the server's input for writing succeeds only once Audacity reads it (ENXIO before,
    // ENOENT before it exists): a pipe left by an earlier Audacity is never taken for this one's.
    while (toServer < 0 && now() < until)
    {
        toServer = ::open (pipePath ("to").toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (toServer < 0)
            juce::Thread::sleep (100);
    }

    if (toServer < 0)
        return;

    ::fcntl (toServer, F_SETFL, ::fcntl (toServer, F_GETFL) & ~O_NONBLOCK);

    // Audacity opens its output once its input has a writer; a reader that does not block lets it.
    fromServer = ::open (pipePath ("from").toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

AudacityPipe::~AudacityPipe()
{
    for (const int fd : { toServer, fromServer })
        if (fd >= 0)
            ::close (fd);
}

juce::String AudacityPipe::send (const juce::String& command, int timeoutMs)
{
    if (! connected())
        return {};

    const auto line = command + "\n";
    if (::write (toServer, line.toRawUTF8(), line.getNumBytesAsUTF8()) != static_cast<ssize_t> (line.getNumBytesAsUTF8()))
        return {};

    juce::MemoryOutputStream reply;
    const auto until = now() + static_cast<juce::uint32> (timeoutMs);

    while (now() < until)
    {
        const auto text = reply.toString();
        const int finished = text.indexOf ("BatchCommand finished:");
        if (finished >= 0 && text.substring (finished).contains ("\n\n"))
            return text;

        pollfd wait { fromServer, POLLIN, 0 };
        ::poll (&wait, 1, 100);

        char buffer[4096];
        const auto got = ::read (fromServer, buffer, sizeof (buffer));
        if (got > 0)
            reply.write (buffer, static_cast<size_t> (got));
        else if (got == 0 || errno == EAGAIN)
            juce::Thread::sleep (20); // no writer yet, or nothing written yet
    }

    return {};
}

void AudacityPipe::removeStalePipes()
{
    for (const char* direction : { "to", "from" })
    {
        struct stat info
        {};
        const auto path = pipePath (direction);
        if (::lstat (path.toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode) && info.st_uid == ::getuid())
            ::unlink (path.toRawUTF8());
    }
}

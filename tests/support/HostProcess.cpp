/*
 * Starts a host program with posix_spawn in a new process group whose id is the child's pid, with
 * its standard output and error both going to a truncated log. stop signals that whole group:
 * SIGTERM first, then polling every 100 ms for up to graceMs, then SIGKILL and a blocking reap.
 * Move construction and assignment hand over the pid and leave the source at 0, so only one object
 * ever stops a given group. The X11 helpers search the window tree for a mapped window of an exact
 * size, and list the titled windows that xwininfo reports.
 */
#include "support/HostProcess.h"

#include "support/RunCommand.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <utility>

extern char** environ;

HostProcess::HostProcess (const juce::StringArray& args, const juce::File& log)
{
    const SpawnArguments argv (args);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Descriptor 1 is opened on the log before it is duplicated onto 2, so both streams share one
    // truncated file.
    posix_spawn_file_actions_addopen (&actions, 1, log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    // A process group of 0 makes the child lead a new group with its own pid as id, which is what
    // lets stop signal -pid.
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup (&attributes, 0);

    pid_t child = 0;
    // If the spawn fails, pid stays 0, so started() is false and stop does nothing.
    if (posix_spawn (&child, argv.program(), &actions, &attributes, argv.get(), environ) == 0)
        pid = child;

    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
}

HostProcess::~HostProcess() { stop(); }

HostProcess& HostProcess::operator= (HostProcess&& other) noexcept
{
    // The current group is stopped first so that it does not outlive this object.
    stop();
    pid = std::exchange (other.pid, 0);
    return *this;
}

// With WNOHANG, waitpid returns 0 while the child lives; once the child has exited, this call
// reaps it.
bool HostProcess::running() const { return pid > 0 && ::waitpid (pid, nullptr, WNOHANG) == 0; }

void HostProcess::stop (int graceMs)
{
    if (pid <= 0)
        return;

    ::kill (-pid, SIGTERM);
    // With the default of 5000 ms, this makes at most 50 checks. SIGKILL then goes to the group in
    // every case, reaching descendants that are still alive after the leader has exited.
    for (int waited = 0; waited < graceMs && ::waitpid (pid, nullptr, WNOHANG) == 0; waited += 100)
        juce::Thread::sleep (100);
    ::kill (-pid, SIGKILL);
    ::waitpid (pid, nullptr, 0);
    pid = 0;
}

namespace
{
// Children are searched before the window itself, so the deepest match wins over any ancestor of
// the same size.
Window findWindowOfSize (Display* display, Window parent, int width, int height)
{
    Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;

    if (XQueryTree (display, parent, &root, &up, &children, &count))
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
            found = findWindowOfSize (display, children[i], width, height);

        if (children != nullptr)
            XFree (children);
    }

    XWindowAttributes attributes;
    if (found == 0 && XGetWindowAttributes (display, parent, &attributes) && attributes.width == width
        && attributes.height == height && attributes.map_state == IsViewable)
        found = parent;

    return found;
}
} // namespace

juce::int64 childWindowOfSize (juce::int64 parent, int width, int height)
{
    if (parent == 0)
        return 0;

    // Each call opens its own connection to the default display and closes it before returning.
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 0;

    const auto found = findWindowOfSize (display, static_cast<Window> (parent), width, height);
    XCloseDisplay (display);
    return static_cast<juce::int64> (found);
}

juce::String namedWindows()
{
    juce::String titles;
    // Only lines containing a quote are kept, because xwininfo puts a window's name in quotes.
    for (const auto& line : juce::StringArray::fromLines (runCommand ("/usr/bin/xwininfo", { "-root", "-tree" }).out))
        if (line.contains ("\""))
            titles << line.trim() << "\n";
    return titles;
}

#pragma once

#include <juce_core/juce_core.h>

/** A host program (a DAW, a sound server) started in a process group of its own, everything it
    prints in a log; the whole group is stopped when this goes, so nothing it started outlives the
    test. */
class HostProcess
{
public:
    HostProcess() = default;
    HostProcess (const juce::StringArray& args, const juce::File& log);
    ~HostProcess();

    HostProcess (HostProcess&& other) noexcept : pid (std::exchange (other.pid, 0)) {}
    HostProcess& operator= (HostProcess&& other) noexcept;

    bool started() const { return pid > 0; }
    bool running() const;

    /** Asks the group to end (SIGTERM), then ends it after `graceMs`. */
    void stop (int graceMs = 5000);

private:
    int pid = 0;
};

/** The deepest window under `parent` (itself included) of exactly this size and mapped: a
    plug-in's own, inside the host's window that holds it. 0 if none. */
juce::int64 childWindowOfSize (juce::int64 parent, int width, int height);

/** The titles of the display's windows, one a line: what a host showed when a test did not find
    what it waited for. */
juce::String namedWindows();

/** Polls `condition` every 100 ms for up to `timeoutMs`; whether it came true. */
template <typename Condition>
bool waitFor (Condition&& condition, int timeoutMs)
{
    for (const auto until = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
         juce::Time::getMillisecondCounter() < until; juce::Thread::sleep (100))
        if (condition())
            return true;
    return condition();
}

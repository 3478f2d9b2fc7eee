#include "support/JackServer.h"

#include "support/RunCommand.h"

#include <atomic>

namespace
{
// A name used once: a server that had to be killed may leave its files behind under its name.
juce::String freshName (const juce::String& base)
{
    static std::atomic<int> count { 0 };
    return base + "-" + juce::String (++count);
}
} // namespace

JackServer::JackServer (const juce::String& name, const juce::File& log)
    : serverName (freshName (name)),
      jackd ({ "/usr/bin/jackd", "--no-realtime", "-n", serverName, "-d", "dummy", "-r", "48000", "-p", "1024" }, log)
{
    answering = jackd.started() && runCommand ("/usr/bin/jack_wait", { "-s", serverName, "-w", "-t", "20" }).exitCode == 0;
}

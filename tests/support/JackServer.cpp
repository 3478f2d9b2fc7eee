#include "support/JackServer.h"

#include "support/RunCommand.h"

JackServer::JackServer (const juce::String& name, const juce::File& log)
    : serverName (name),
      jackd ({ "/usr/bin/jackd", "--no-realtime", "-n", name, "-d", "dummy", "-r", "48000", "-p", "1024" }, log)
{
    answering = jackd.started() && runCommand ("/usr/bin/jack_wait", { "-s", name, "-w", "-t", "20" }).exitCode == 0;
}

#pragma once

#include "support/HostProcess.h"

#include <juce_core/juce_core.h>

/** A JACK server of the test's own: jackd's dummy driver at 48 kHz and 1024 frames, without
    real-time scheduling (a container has none), under a private name so that parallel runs never
    meet. Hosts reach it with JACK_DEFAULT_SERVER set to its name. */
class JackServer
{
public:
    /** Starts it under `name` and a number of its own, its output in `log`, and waits until it
        answers. */
    JackServer (const juce::String& name, const juce::File& log);

    bool started() const { return answering; }
    const juce::String& name() const { return serverName; }

private:
    juce::String serverName;
    HostProcess jackd;
    bool answering = false;
};

#pragma once

#include <juce_core/juce_core.h>

/** The client end of Audacity's script server (mod-script-pipe): two named pipes in /tmp named
    after the user id, commands one a line, each reply ending in "BatchCommand finished: ..." and
    an empty line. */
class AudacityPipe
{
public:
    /** Waits up to `timeoutMs` for a running Audacity to take the connection. */
    explicit AudacityPipe (int timeoutMs);
    ~AudacityPipe();

    AudacityPipe (const AudacityPipe&) = delete;
    AudacityPipe& operator= (const AudacityPipe&) = delete;

    bool connected() const { return toServer >= 0 && fromServer >= 0; }

    /** Sends one command and returns Audacity's whole reply, empty if none came in `timeoutMs`. */
    juce::String send (const juce::String& command, int timeoutMs);

    /** Whether a reply says the command succeeded. */
    static bool succeeded (const juce::String& reply) { return reply.contains ("BatchCommand finished: OK"); }

    /** Removes pipes an earlier Audacity left, so that the next one's are the only ones found. */
    static void removeStalePipes();

private:
    int toServer = -1;
    int fromServer = -1;
};

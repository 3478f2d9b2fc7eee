#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

/** Sends everything written to file descriptor 2 (by this process and every library loaded in
    it, JUCE's assertion log among them) into a file until destroyed or read. */
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        std::cerr.flush();
        std::fflush (stderr);
        saved = ::dup (2);
        const int fd = ::open (file.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2 (fd, 2);
        ::close (fd);
    }

    ~StandardErrorCapture() { restore(); }

    /** Everything written so far; standard error goes back to where it was. */
    juce::String text()
    {
        restore();
        return file.getFile().loadFileAsString();
    }

private:
    void restore()
    {
        if (saved < 0)
            return;

        std::cerr.flush();
        std::fflush (stderr);
        ::dup2 (saved, 2);
        ::close (saved);
        saved = -1;
    }

    juce::TemporaryFile file;
    int saved = -1;
};

#pragma once

#include "render/base/Failure.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace render
{

/** A file written under a temporary name in its final folder and renamed into place only by
    commit(), so the final name never holds a half-written file. The temporary file is removed
    if the object dies uncommitted, and also when the process is stopped by SIGINT, SIGTERM or
    SIGHUP while it exists; such a stop also lists on standard error the files already committed,
    which stay. Any thread may create and commit its own files. */
class TemporaryOutputFile
{
public:
    /** Creates the temporary file. */
    static Expected<std::unique_ptr<TemporaryOutputFile>> create (const juce::File& finalFile);

    ~TemporaryOutputFile();

    const juce::File& getTemporaryFile() const noexcept { return temporary; }

    /** A failure while writing, naming the file as the user asked for it: the temporary name
        is ours, not theirs. */
    Failure named (Failure failure) const;

    /** Writes the whole file at once, syncs it and reads it back: a failure unless the file
        holds exactly these bytes. */
    Outcome writeVerified (const juce::MemoryBlock& bytes) const;

    /** Moves the file to its final name and syncs the folder, so the name survives a crash.
        Without replace, an existing final file is an error (checked atomically where the file
        system allows). */
    Outcome commit (bool replace);

private:
    TemporaryOutputFile (juce::File finalFile, juce::File temporaryFile, int slot);

    juce::File destination, temporary;
    int slot;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (TemporaryOutputFile)
};

} // namespace render

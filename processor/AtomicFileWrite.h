#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

/** Replaces a small file's contents in one step that no crash, kill or second writer can split:
    the new contents are written and synced in a file of this writer's own in the same folder,
    which is then renamed over the old one. Whoever reads the file sees the old contents or the
    new, never an empty or missing file; of two writers at once the last rename wins whole.
    Never unlinks the old file first, never falls back to a copy.

    A path that is a symbolic link is written through: the link stays and its target takes the
    new contents the same way. A path that is a directory or anything but a regular file is left
    alone, and so is a folder that cannot be written: the call then writes nothing.

    Until the rename, the new file has no name where the system allows it (Linux's O_TMPFILE); it
    is named, with the writer's process id, only for the rename itself. A name that a writer
    killed at that moment leaves behind is removed by the next writer or reader of the file. */
namespace atomic_file
{
/** True when `path` (or the file its links lead to) now holds `contents`. */
bool replaceContents (const juce::File& path, const std::string& contents);

/** Removes what writers of `path` that no longer run left beside it. */
void removeAbandonedTemporaries (const juce::File& path);

/** Tests only: called with the temporary name just before the rename (where a writer is killed). */
extern std::function<void (const std::string&)> beforeRenameForTesting;
} // namespace atomic_file

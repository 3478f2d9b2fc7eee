#pragma once

#include "render/RenderOptions.h"
#include "render/RenderResult.h"
#include "render/base/Failure.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace render
{

/** Runs IN through a DorviAudioProcessor in host-sized blocks, measures the output, and writes
    OUT, the state file and the picture when asked; nothing appears under a final name unless
    all went well. Streams: memory does not grow with the file's length (except the picture's
    ten points a second). progress, if given, hears how far the render is on files longer than
    a few seconds. Any thread may run it, several at once. */
/** Whether every file the options name may be written (not the input, not a folder, not an
    existing file without --force, no two the same), before anything is read: a batch checks
    all its files this way before the first one runs. renderFile checks them again. */
Outcome checkOutputNames (const RenderOptions& options);

Expected<RenderResult> renderFile (const RenderOptions& options, const std::function<void (double fractionDone)>& progress);

} // namespace render

#pragma once

#include "render/RenderOptions.h"
#include "render/RenderResult.h"
#include "render/base/Failure.h"
#include "render/files/TemporaryOutputFile.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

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

/** A render complete under temporary names (OUT, the state file, the picture), each taking its
    final name only on commit; dropped uncommitted, it leaves nothing. */
struct PendingRender
{
    RenderResult result;
    std::vector<std::pair<std::unique_ptr<TemporaryOutputFile>, juce::File>> files;
    LoudnessMeter::Record loudnessRecord; // the output's, for the figures of a set

    Outcome commit (bool replace);
};

/** The input measured as it comes (trim 0, every other setting in place), with the record of
    its loudness: what a set of files chooses its one trim from. */
struct MeasuredInput
{
    RenderResult result;
    LoudnessMeter::Record loudnessRecord;
};

Expected<MeasuredInput> measureInput (const RenderOptions& options);

/** renderFile without the last step: every file complete and proven, none under its final name. */
Expected<PendingRender> prepareRender (const RenderOptions& options, const std::function<void (double fractionDone)>& progress);

Expected<RenderResult> renderFile (const RenderOptions& options, const std::function<void (double fractionDone)>& progress);

} // namespace render

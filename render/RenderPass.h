#pragma once

#include "render/RenderInput.h"
#include "render/files/TemporaryOutputFile.h"
#include "render/measure/LoudnessMeter.h"
#include "render/measure/ReferencePeaks.h"

#include <functional>

namespace render
{

/** The output file under its temporary name, and the writer filling it. */
struct Output
{
    std::unique_ptr<TemporaryOutputFile> file;
    std::unique_ptr<AudioSink> sink;
};

/** What one pass over the file measured on the output. */
struct Measurement
{
    Peaks channels[2];
    Peaks overall;
    Loudness loudness;
    LoudnessMeter::Record loudnessRecord;
    Curves curves;
    juce::int64 clippedSamples = 0;
};

/** Runs the whole file through the processor, as a fresh instance with its parameters already
    in place (so the file starts without a fade), writing to out if given, in host-sized blocks
    that never cross a 100 ms step of the curves. */
Expected<Measurement> runBlocks (DorviAudioProcessor& processor, const Input& in, Output* out, const RenderResult& info,
                                 LoudnessMeter::Figures figures, ReferencePeaks::Use referenceUse,
                                 const std::function<void (double)>& progress);

} // namespace render

#pragma once

#include "render/RenderOptions.h"
#include "render/RenderResult.h"
#include "render/files/TemporaryOutputFile.h"

#include <juce_graphics/juce_graphics.h>

namespace render
{

/** The output's short-term loudness and true peak per 100 ms over time, with the target and
    ceiling lines of a normalisation and the report's figures in a corner: a 1200 × 500 PNG,
    complete under a temporary name beside file. */
Expected<std::unique_ptr<TemporaryOutputFile>> drawLoudnessPlot (const juce::File& file, const RenderOptions& options,
                                                                 const RenderResult& result);

/** The picture itself, for drawLoudnessPlot and for looking at in tests. */
juce::Image loudnessPlotImage (const RenderOptions& options, const RenderResult& result);

} // namespace render

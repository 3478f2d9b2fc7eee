#pragma once

#include "tools/render/FileRender.h"

namespace render
{

/** The figures as a small table for people. */
juce::String textReport (const RenderOptions& options, const RenderResult& result);

/** The same as one JSON object for scripts: levels in dB rounded to 0.01 (null for silence) and
    as linear amplitudes. */
juce::String jsonReport (const RenderOptions& options, const RenderResult& result);

} // namespace render

#pragma once

#include "render/FileRender.h"

#include <vector>

namespace render
{

/** The sum of stems (one rate and channel count), each run through its own DORVI with its
    settings at trim 0, or as written (withTheirSettings false: the rendered stems), measured
    as one signal: its loudness, with the record, and its peaks (result.overall). A stem a little
    shorter than the others adds nothing after its end, as in a mix. */
Expected<MeasuredInput> measureSum (const std::vector<RenderOptions>& stems, bool withTheirSettings);

} // namespace render

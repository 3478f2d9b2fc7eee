#pragma once

#include "render/RenderReport.h"

#include <vector>

namespace render
{

/** Measures or renders a planned batch as one set: one trim for every file, chosen on the
    set's loudness (--target-lufs) with the ceiling held on every file (and on the stems' sum).
    A failure anywhere fails the set, and no file of it takes its final name. Stems must share
    their rate, channel count and length (within one 512-frame block), or nothing runs. */
Expected<SetFigures> renderSet (std::vector<BatchEntry>& entries);

} // namespace render

#pragma once

#include "embed/Vst3Sdk.h"

namespace dorvi::vst3
{

/** Runs one block of `data` through `inner` in stretches that begin at each automation point's
    offset, every stretch given the points that fall in it at its first sample: a change takes
    effect on the sample the host gives it (JUCE's wrapper alone applies the last point of each
    queue from the start of the block). A block whose points all lie at its start, or that has
    none, goes through whole. Returns the first result that is not kResultOk, else kResultOk.

    Real-time safe: allocates nothing, locks nothing. Beyond its fixed capacity (buses, channels,
    parameters, stretches) a block is split as far as that goes; the rest of its points take effect
    where the last stretch begins. */
Steinberg::tresult processAtPointOffsets (Steinberg::Vst::IAudioProcessor& inner, Steinberg::Vst::ProcessData& data) noexcept;

} // namespace dorvi::vst3

#pragma once

#include "render/base/Failure.h"

#include <juce_core/juce_core.h>

class DorviAudioProcessor;

namespace render
{

/** Loads a --state file (a host's state chunk) into the processor. The plug-in's own loader
    makes the best of a damaged chunk, as a host session needs; a command line must not guess:
    every parameter value in it must read as a number, as written, within the parameter's range
    (0 or 1 for a switch), or the file is refused naming the value. */
Outcome loadStateFile (DorviAudioProcessor& processor, const juce::File& file);

} // namespace render

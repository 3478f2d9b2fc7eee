#pragma once

#include "render/files/AudioFile.h"
#include "render/files/PcmContainer.h"

namespace render
{

/** A WAV or AIFF file whose structure has been read and checked. */
std::unique_ptr<AudioSource> openPcmSource (const juce::File& file, PcmContainer container);

} // namespace render

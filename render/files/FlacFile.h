#pragma once

#include "render/files/AudioFile.h"

namespace render
{

/** A FLAC file, read with libFLAC's own checks (frame CRCs, the MD5 signature of the audio, the
    length STREAMINFO promises); nothing when the file is not FLAC. */
std::optional<Expected<std::unique_ptr<AudioSource>>> openFlacSource (const juce::File& file);

} // namespace render

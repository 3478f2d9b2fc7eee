/*
 * Opens an input with the PCM container reader first, returning its failure once it claims the
 * file, then tries FLAC, and reports any other file as unsupported.
 */
#include "render/AudioFile.h"

#include "render/FlacFile.h"
#include "render/PcmFile.h"

namespace render
{

Expected<std::unique_ptr<AudioSource>> openAudioSource (const juce::File& file)
{
    if (auto pcm = readPcmContainer (file))
    {
        if (auto* failure = std::get_if<Failure> (&*pcm))
            return *failure;

        return openPcmSource (file, std::move (std::get<PcmContainer> (*pcm)));
    }

    if (auto flac = openFlacSource (file))
        return std::move (*flac);

    return fileFailure (quoted (file) + " is not a WAV, AIFF or FLAC file");
}

} // namespace render

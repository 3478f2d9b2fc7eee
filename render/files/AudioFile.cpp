/*
 * Gives lengths as text, words the refusal of a truncated file, and opens an audio file by format:
 * a WAV or AIFF container first, then FLAC.
 */
#include "render/files/AudioFile.h"

#include "render/files/FlacFile.h"
#include "render/files/PcmFile.h"

#include <cmath>

namespace render
{

juce::String durationText (juce::int64 frames, double sampleRate)
{
    // A rate that is zero, negative, NaN or infinite cannot give a time, so the frame count is
    // given instead.
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return juce::String (frames) + " frames";

    // Rounded as a whole before it is split, so 59.9996 s reads 1:00.000, never 0:60.000.
    const auto ms = std::llround (static_cast<double> (frames) * 1000.0 / sampleRate);
    // 2879981 frames at 48000 Hz is 59999.604 ms, rounded to 60000: minutes 1, remainder 0, giving
    // 1:00.000. %06.3f pads the seconds to two digits.
    const auto minutes = ms / 60000;
    return juce::String (minutes) + ":" + juce::String::formatted ("%06.3f", static_cast<double> (ms - minutes * 60000) / 1000.0);
}

Failure cutShort (const juce::File& file, juce::int64 promisedFrames, juce::int64 heldFrames, double sampleRate)
{
    auto promised = durationText (promisedFrames, sampleRate), held = durationText (heldFrames, sampleRate);

    // Times equal to the millisecond tell a user nothing: the frames tell them apart.
    if (promised == held && promisedFrames != heldFrames && ! promised.endsWith ("frames"))
    {
        // At 48000 Hz, 48000 and 47990 frames both read 0:01.000, so each gets its count. Counts
        // are not added where the texts are already frame counts.
        promised << " (" << juce::String (promisedFrames) << " frames)";
        held << " (" << juce::String (heldFrames) << " frames)";
    }

    return fileFailure (quoted (file) + " is cut short: its header promises " + promised + ", holds " + held);
}

Expected<std::unique_ptr<AudioSource>> openAudioSource (const juce::File& file)
{
    // A recognised WAV or AIFF container that fails its checks is refused here; FLAC is tried only
    // when readPcmContainer gives nothing.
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

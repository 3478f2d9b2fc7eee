// Arbitrary bytes as an input file of dorvi-render: WAV, RF64, AIFF or FLAC readers must refuse
// what they cannot read and never read past what the file holds.

#include "render/files/AudioFile.h"

#include <juce_core/juce_core.h>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The readers take a path: one file per process, rewritten for every input.
    static const auto file =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("dorvi-fuzz-audio-" + juce::String (::getpid()));
    file.replaceWithData (data, size);

    auto opened = render::openAudioSource (file);

    if (auto* source = std::get_if<std::unique_ptr<render::AudioSource>> (&opened))
    {
        const auto& info = (*source)->info();

        if (info.numChannels < 1 || info.numChannels > 2)
            return 0;

        // A header may promise far more than the input holds: read until the reader says no.
        std::vector<int> samples (2 * 4096);
        int* channels[2] { samples.data(), samples.data() + 4096 };

        for (int pass = 0; pass < 2; ++pass)
        {
            (*source)->rewind();
            for (std::int64_t done = 0; done < info.frames;)
            {
                const int n = static_cast<int> (std::min<std::int64_t> (4096, info.frames - done));
                if ((*source)->read (channels, n))
                    break;
                done += n;
            }
        }
    }

    return 0;
}

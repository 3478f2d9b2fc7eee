#pragma once

#include "render/ChunkWorker.h"
#include "render/InterSamplePeak.h"

#include <vector>

namespace render
{

/** The reference peak (InterSamplePeak) of each channel of a stream, read on a thread of its own
    from copies of the blocks, so it overlaps the rest of the render. */
class ReferencePeaks
{
public:
    explicit ReferencePeaks (int numChannels);

    void add (const float* const* channels, int numFrames);

    /** Waits for everything added to be read; the peak of each channel, linear. */
    std::vector<double> finish();

private:
    struct Block
    {
        std::vector<float> samples; // channel after channel, kFrames each
        int frames = 0;

        void clear() { frames = 0; }
    };

    static constexpr int kFrames = 4096;

    int numChannels;
    std::vector<InterSamplePeak> peaks;
    ChunkWorker<Block> worker;
};

} // namespace render

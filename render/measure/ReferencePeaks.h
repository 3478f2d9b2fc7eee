#pragma once

#include "render/measure/ChunkWorker.h"
#include "render/measure/InterSamplePeak.h"
#include "render/measure/TopBandLevel.h"

#include <vector>

namespace render
{

/** The reference peak (InterSamplePeak) and the level near the top of the band (TopBandLevel) of
    each channel of a stream, read on a thread of its own from copies of the blocks, so they
    overlap the rest of the render. */
class ReferencePeaks
{
public:
    enum class Use
    {
        measure, // the reference peak, exact
        chooseTrim, // an estimate of it (InterSamplePeak::setEstimating), and the top band's level
        holdCeiling // both exact
    };

    ReferencePeaks (int numChannels, Use use);

    void add (const float* const* channels, int numFrames);

    struct Reading
    {
        double peak = 0.0, topBand = 0.0; // linear; topBand 0 when not read
    };

    /** Waits for everything added to be read; each channel's readings. */
    std::vector<Reading> finish();

private:
    struct Block
    {
        std::vector<float> samples; // channel after channel, kFrames each
        int frames = 0;

        void clear() { frames = 0; }
    };

    static constexpr int kFrames = 16384; // each hand-over wakes a thread: few of them

    int numChannels;
    std::vector<InterSamplePeak> peaks;
    std::vector<TopBandLevel> topBands;
    ChunkWorker<Block> worker;
};

} // namespace render

/*
 * Copies each planar block handed to add into fixed blocks of kFrames frames per channel and
 * passes full blocks to a ChunkWorker, whose thread feeds every channel's InterSamplePeak and,
 * except for Use::measure, its TopBandLevel. finish hands over any partial block, waits for the
 * worker, then collects one Reading per channel.
 */
#include "render/measure/ReferencePeaks.h"

#include <algorithm>

namespace render
{

// The worker lambda reads peaks and topBands, which the header declares before worker, so both are
// built before the worker exists; topBands stays empty for Use::measure, and that emptiness is
// what the lambda tests.
ReferencePeaks::ReferencePeaks (int channels, Use use)
    : numChannels (channels), peaks (static_cast<size_t> (channels)),
      topBands (use == Use::measure ? 0 : static_cast<size_t> (channels)),
      worker ([channels] (Block& b) { b.samples.resize (static_cast<size_t> (channels * kFrames)); },
              [this] (Block& b) {
                  for (int ch = 0; ch < numChannels; ++ch)
                  {
                      // Each channel owns kFrames slots of the block, of which only the first
                      // b.frames hold samples.
                      peaks[static_cast<size_t> (ch)].add (b.samples.data() + ch * kFrames, b.frames);
                      if (! topBands.empty())
                          topBands[static_cast<size_t> (ch)].add (b.samples.data() + ch * kFrames, b.frames);
                  }
              })
{
    for (auto& p : peaks)
        p.setEstimating (use == Use::chooseTrim);
}

void ReferencePeaks::add (const float* const* channels, int numFrames)
{
    // Splits the input across blocks: 20000 frames into an empty block fill it with 16384, hand it
    // over, then put 3616 into the next.
    for (int done = 0; done < numFrames;)
    {
        auto& block = worker.filling();
        const int take = std::min (numFrames - done, kFrames - block.frames);

        for (int ch = 0; ch < numChannels; ++ch)
            std::copy (channels[ch] + done, channels[ch] + done + take, block.samples.begin() + ch * kFrames + block.frames);

        block.frames += take;
        done += take;

        if (block.frames == kFrames)
            worker.handOver();
    }
}

std::vector<ReferencePeaks::Reading> ReferencePeaks::finish()
{
    // Only after this returns may peaks and topBands be read, since the worker thread writes them
    // until then.
    worker.finish (worker.filling().frames > 0);

    std::vector<Reading> result;
    for (size_t ch = 0; ch < peaks.size(); ++ch)
        result.push_back ({ peaks[ch].finish(), topBands.empty() ? 0.0 : topBands[ch].finish() });
    return result;
}

} // namespace render

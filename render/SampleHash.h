#pragma once

#include <cstdint>

namespace render
{

/** A running hash of each channel's samples, as the files hold them (left-justified integers or
    float bits), and how many frames it has seen. The same samples give the same hash however
    they are split into blocks, so what a file was given can be compared with what it gives
    back. */
class SampleHash
{
public:
    void add (const int* const* channels, int numChannels, int numFrames) noexcept
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            // FNV-1a over whole words: one multiply per sample, far below the cost of decoding.
            std::uint64_t h = state[ch];
            for (int i = 0; i < numFrames; ++i)
                h = (h ^ static_cast<std::uint32_t> (channels[ch][i])) * 0x100000001b3ull;
            state[ch] = h;
        }

        frames += numFrames;
    }

    bool operator== (const SampleHash& other) const noexcept
    {
        return frames == other.frames && state[0] == other.state[0] && state[1] == other.state[1];
    }

    bool operator!= (const SampleHash& other) const noexcept { return ! (*this == other); }

    long long numFrames() const noexcept { return frames; }

private:
    std::uint64_t state[2] { 0xcbf29ce484222325ull, 0xcbf29ce484222325ull };
    long long frames = 0;
};

} // namespace render

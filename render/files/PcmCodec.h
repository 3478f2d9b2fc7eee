#pragma once

#include "render/files/PcmContainer.h"

namespace render
{

/** Interleaved WAV or AIFF sample bytes to per-channel samples as files hold them (integers
    left-justified in 32 bits, or float bits) and back. Every byte width, both byte orders and
    8-bit WAV's offset samples; the conversions are exact both ways. */
struct PcmCodec
{
    PcmFormat format;

    void decode (const unsigned char* in, int* const* channels, int numFrames) const noexcept;
    void encode (const int* const* channels, unsigned char* out, int numFrames) const noexcept;
};

} // namespace render

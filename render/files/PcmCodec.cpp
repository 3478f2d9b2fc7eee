/*
 * Converts between interleaved sample bytes and one int array per channel, for byte widths one to
 * four in either byte order. PcmCodec::decode and encode pass the format to dispatch, which folds
 * width and byte order into one switch key and calls the matching Decode or Encode instantiation;
 * those forward to decodeWith and encodeWith, which do the per-byte work. Each sample sits in the
 * top bytes of its 32-bit int, so a 16-bit sample fills bits 16 to 31 and leaves the low bits
 * zero.
 */
#include "render/files/PcmCodec.h"

#include <cstdint>

namespace render
{

namespace
{
    template <int Bytes, bool BigEndian>
    void decodeWith (const unsigned char* in, int* const* channels, int numChannels, int numFrames, std::uint32_t flip) noexcept
    {
        for (int i = 0; i < numFrames; ++i)
        {
            for (int ch = 0; ch < numChannels; ++ch, in += Bytes)
            {
                std::uint32_t v = 0;
                // Byte b, counted from the most significant, lands in bits 24 - 8b and up;
                // little-endian input takes it from the far end. Example: 16-bit little-endian
                // bytes 34 12 give 0x12340000.
                for (int b = 0; b < Bytes; ++b)
                    v |= static_cast<std::uint32_t> (in[BigEndian ? b : Bytes - 1 - b]) << (8 * (3 - b));
                // The flip turns 8-bit offset samples into signed ones: byte 0x80 becomes 0, byte
                // 0x00 the most negative int.
                channels[ch][i] = static_cast<int> (v ^ flip);
            }
        }
    }

    template <int Bytes, bool BigEndian>
    void encodeWith (const int* const* channels, unsigned char* out, int numChannels, int numFrames, std::uint32_t flip) noexcept
    {
        for (int i = 0; i < numFrames; ++i)
        {
            for (int ch = 0; ch < numChannels; ++ch, out += Bytes)
            {
                const auto v = static_cast<std::uint32_t> (channels[ch][i]) ^ flip;
                // Only the top Bytes bytes of each int are written, the same bytes decode fills,
                // so the round trip is exact.
                for (int b = 0; b < Bytes; ++b)
                    out[BigEndian ? b : Bytes - 1 - b] = static_cast<unsigned char> (v >> (8 * (3 - b)));
            }
        }
    }

    template <template <int, bool> class Op, typename... Args>
    void dispatch (const PcmFormat& f, Args... args) noexcept
    {
        const std::uint32_t flip = f.unsignedBytes ? 0x80000000u : 0u;
        const int n = f.numChannels;

        // Example: 3-byte big-endian gives 3 * 2 + 1 = 7. A width outside 1 to 4 matches no case
        // and leaves the output untouched.
        switch (f.bytesPerSample * 2 + (f.bigEndian ? 1 : 0))
        {
            case 2: Op<1, false>::run (args..., n, flip); break;
            case 3: Op<1, true>::run (args..., n, flip); break;
            case 4: Op<2, false>::run (args..., n, flip); break;
            case 5: Op<2, true>::run (args..., n, flip); break;
            case 6: Op<3, false>::run (args..., n, flip); break;
            case 7: Op<3, true>::run (args..., n, flip); break;
            case 8: Op<4, false>::run (args..., n, flip); break;
            case 9: Op<4, true>::run (args..., n, flip); break;
            default: break;
        }
    }

    template <int Bytes, bool BigEndian>
    struct Decode
    {
        // Takes numFrames before numChannels, the order dispatch appends them in, and hands them
        // to decodeWith in its own order.
        static void run (const unsigned char* in, int* const* channels, int numFrames, int numChannels,
                         std::uint32_t flip) noexcept
        {
            decodeWith<Bytes, BigEndian> (in, channels, numChannels, numFrames, flip);
        }
    };

    template <int Bytes, bool BigEndian>
    struct Encode
    {
        static void run (const int* const* channels, unsigned char* out, int numFrames, int numChannels,
                         std::uint32_t flip) noexcept
        {
            encodeWith<Bytes, BigEndian> (channels, out, numChannels, numFrames, flip);
        }
    };
} // namespace

void PcmCodec::decode (const unsigned char* in, int* const* channels, int numFrames) const noexcept
{
    dispatch<Decode> (format, in, channels, numFrames);
}

void PcmCodec::encode (const int* const* channels, unsigned char* out, int numFrames) const noexcept
{
    dispatch<Encode> (format, channels, out, numFrames);
}

} // namespace render

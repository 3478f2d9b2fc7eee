#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace render
{

/** A running hash of a byte stream: the same bytes give the same hash however they are split,
    so what was written can be compared with what a file gives back. Not for adversaries: it
    tells a short or damaged write from a whole one. */
class ByteHash
{
public:
    void add (const void* data, size_t numBytes) noexcept
    {
        const auto* p = static_cast<const unsigned char*> (data);
        total += numBytes;

        while (numBytes > 0 && pending > 0 && pending < 8)
        {
            carry[pending++] = *p++;
            --numBytes;
        }

        if (pending == 8)
        {
            mix (carry);
            pending = 0;
        }

        // Whole words: one multiply per eight bytes keeps it far below the cost of writing them.
        for (; numBytes >= 8; p += 8, numBytes -= 8)
            mix (p);

        while (numBytes > 0)
        {
            carry[pending++] = *p++;
            --numBytes;
        }
    }

    /** The hash of everything added, its length and any bytes short of a whole word included. */
    std::uint64_t value() const noexcept
    {
        auto h = state;
        for (size_t i = 0; i < pending; ++i)
            h = (h ^ carry[i]) * kPrime;
        return (h ^ total) * kPrime;
    }

    std::uint64_t numBytes() const noexcept { return total; }

private:
    static constexpr std::uint64_t kPrime = 0x100000001b3ull;

    void mix (const unsigned char* word) noexcept
    {
        std::uint64_t w;
        std::memcpy (&w, word, sizeof w);
        state = (state ^ w) * kPrime;
        state ^= state >> 32;
    }

    std::uint64_t state = 0xcbf29ce484222325ull, total = 0;
    unsigned char carry[8] {};
    size_t pending = 0;
};

} // namespace render

/*
 * Test signals as float vectors: seeded noise that repeats exactly for the same seed, and
 * constants. There is also a noise vector whose first entries are replaced by values that
 * arithmetic or conversion could alter, meant to be checked with a bitwise comparison.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace signals
{

inline std::vector<float> noise (size_t n, float amplitude = 0.5f, unsigned seed = 1)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> out (n);

    for (auto& x : out)
        x = dist (rng);

    return out;
}

inline std::vector<float> constant (size_t n, float value) { return std::vector<float> (n, value); }

/** Values a passthrough must keep bit for bit: signed zeros, denormals, the extremes, NaNs
    with payloads and infinities, followed by noise. */
inline std::vector<float> awkward (size_t n)
{
    auto out = noise (n);
    const float specials[] {
        0.0f,
        -0.0f,
        1.0e-45f,
        -1.0e-45f,
        1.0e-40f,
        std::numeric_limits<float>::min(),
        std::numeric_limits<float>::max(),
        -std::numeric_limits<float>::max(),
        std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN(),
        -std::numeric_limits<float>::quiet_NaN(),
        1.0f,
        -1.0f,
    };

    // Vectors shorter than the table get only their first n specials; from 14 samples on they get
    // all of them.
    for (size_t i = 0; i < std::size (specials) && i < n; ++i)
        out[i] = specials[i];

    // Index 20 lies past the specials, in the noise; the NaN is written with memcpy so its exact
    // bits are stored.
    if (n > 20)
    {
        std::uint32_t payloadNaN = 0x7fc01234u;
        std::memcpy (&out[20], &payloadNaN, sizeof payloadNaN);
    }

    return out;
}

// Compares bytes, not values: here a NaN equals itself and -0.0 differs from 0.0, unlike with ==.
inline bool sameBits (const float* a, const float* b, size_t n) { return std::memcmp (a, b, n * sizeof (float)) == 0; }

} // namespace signals

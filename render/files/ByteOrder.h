/*
 * Fixed-width integer helpers for byte strings. The le and be readers build an unsigned value from
 * a raw pointer, putLe and putBe append the low numBytes bytes of a value, and setLe and setBe
 * overwrite bytes already in the string, as a header whose sizes are known only at the end needs.
 * at turns a string's data into the pointer the readers take.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

/** Reading and writing the fixed-width integers of RIFF (little-endian) and AIFF (big-endian)
    headers from and into byte strings. */
namespace render::bytes
{

inline std::uint32_t le32 (const unsigned char* p)
{
    // Each byte is widened to 32 bits before it is shifted, so p[3] << 24 cannot overflow a
    // promoted int; bytes 01 02 03 04 give 0x04030201.
    return static_cast<std::uint32_t> (p[0]) | static_cast<std::uint32_t> (p[1]) << 8 | static_cast<std::uint32_t> (p[2]) << 16
           | static_cast<std::uint32_t> (p[3]) << 24;
}

inline std::uint16_t le16 (const unsigned char* p) { return static_cast<std::uint16_t> (p[0] | p[1] << 8); }

// The low word comes first: p[0..3] are bits 0-31 and p[4..7] bits 32-63.
inline std::uint64_t le64 (const unsigned char* p) { return le32 (p) | static_cast<std::uint64_t> (le32 (p + 4)) << 32; }

inline std::uint32_t be32 (const unsigned char* p)
{
    return static_cast<std::uint32_t> (p[3]) | static_cast<std::uint32_t> (p[2]) << 8 | static_cast<std::uint32_t> (p[1]) << 16
           | static_cast<std::uint32_t> (p[0]) << 24;
}

inline std::uint16_t be16 (const unsigned char* p) { return static_cast<std::uint16_t> (p[1] | p[0] << 8); }

inline void putLe (std::string& out, std::uint64_t value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        out.push_back (static_cast<char> ((value >> (8 * i)) & 0xff));
}

inline void putBe (std::string& out, std::uint64_t value, int numBytes)
{
    for (int i = numBytes - 1; i >= 0; --i)
        out.push_back (static_cast<char> ((value >> (8 * i)) & 0xff));
}

// Nothing checks bounds here: offset + numBytes must already lie inside out.
inline void setLe (std::string& out, size_t offset, std::uint64_t value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        out[offset + static_cast<size_t> (i)] = static_cast<char> ((value >> (8 * i)) & 0xff);
}

inline void setBe (std::string& out, size_t offset, std::uint64_t value, int numBytes)
{
    // Most significant byte first: value 0x0102 with numBytes 2 sets out[offset] to 01 and
    // out[offset + 1] to 02.
    for (int i = 0; i < numBytes; ++i)
        out[offset + static_cast<size_t> (i)] = static_cast<char> ((value >> (8 * (numBytes - 1 - i))) & 0xff);
}

inline const unsigned char* at (const std::string& s) { return reinterpret_cast<const unsigned char*> (s.data()); }

} // namespace render::bytes

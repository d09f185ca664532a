#pragma once
// Byte-order helpers for the Paradox codec.
//
// Headers and block headers are plain little-endian. Field values inside records are big-endian
// and "sign-flipped" so that a byte-wise comparison sorts numerically and all-zero means blank:
//   integers (S, I, +, D, T): two's complement, top bit of the first byte inverted;
//   doubles (N, $, @): IEEE-754; positive (and +0.0) get the top bit set, negative are inverted
//   in all 64 bits.
// Callers check bounds before calling these; they only assemble bytes.
#include <bit>
#include <cstdint>
#include <cstring>

namespace sostavo::paradox::bytes
{

inline std::uint16_t le16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::int16_t le16s(const unsigned char* p)
{
    return static_cast<std::int16_t>(le16(p));
}

inline std::uint32_t le32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline bool allZero(const unsigned char* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

// n = 2 or 4. The caller has checked that the bytes are not all zero (blank).
inline std::int32_t decodeFlippedInt(const unsigned char* p, int n)
{
    std::uint32_t u = p[0] ^ 0x80u;
    for (int i = 1; i < n; ++i)
        u = (u << 8) | p[i];
    if (n == 2)
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(u));
    return static_cast<std::int32_t>(u);
}

inline void encodeFlippedInt(std::int32_t value, unsigned char* out, int n)
{
    auto u = static_cast<std::uint32_t>(value);
    for (int i = n - 1; i >= 0; --i) {
        out[i] = static_cast<unsigned char>(u & 0xFF);
        u >>= 8;
    }
    out[0] ^= 0x80;
}

// The caller has checked that the 8 bytes are not all zero (blank).
inline double decodeFlippedDouble(const unsigned char* p)
{
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i)
        u = (u << 8) | p[i];
    if (u & (std::uint64_t{1} << 63))
        u &= ~(std::uint64_t{1} << 63);
    else
        u = ~u;
    return std::bit_cast<double>(u);
}

// value must be finite; -0.0 must have been turned into +0.0 by the caller.
inline void encodeFlippedDouble(double value, unsigned char* out)
{
    auto u = std::bit_cast<std::uint64_t>(value);
    if (u & (std::uint64_t{1} << 63))
        u = ~u;
    else
        u |= std::uint64_t{1} << 63;
    for (int i = 7; i >= 0; --i) {
        out[i] = static_cast<unsigned char>(u & 0xFF);
        u >>= 8;
    }
}

} // namespace sostavo::paradox::bytes

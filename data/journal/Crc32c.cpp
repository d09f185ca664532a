/*
 * Computes the checksum by table or by processor instruction, with crc32c choosing between them on
 * a cached processor check. Both paths invert the checksum on entry and again on exit, so a result
 * passed back in resumes the calculation, and empty input returns crc unchanged.
 */
#include "data/journal/Crc32c.h"

#include <array>
#include <cstring>

#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
#define SOSTAVO_CRC32C_SSE42 1
#include <nmmintrin.h>
#endif

namespace sostavo::journal
{

namespace
{

constexpr std::uint32_t Polynomial = 0x82F63B78u; // reflected

// table[k][b]: the remainder of byte b followed by k zero bytes, for taking 8 bytes per step.
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables makeTables()
{
    Tables tables{};
    for (std::uint32_t b = 0; b < 256; ++b) {
        // For b = 0x80, seven shifts bring the set bit down to 1 and the eighth yields Polynomial
        // itself.
        std::uint32_t crc = b;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1u) ? Polynomial : 0u);
        tables[0][b] = crc;
    }
    // Each table appends one zero byte to the previous one, so k must ascend.
    for (std::size_t k = 1; k < 8; ++k)
        for (std::size_t b = 0; b < 256; ++b)
            tables[k][b] = (tables[k - 1][b] >> 8) ^ tables[0][tables[k - 1][b] & 0xFFu];
    return tables;
}

constexpr Tables Table = makeTables();

// Assembled byte by byte, so neither alignment nor the host's byte order matters.
std::uint32_t readLe32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

#ifdef SOSTAVO_CRC32C_SSE42
// Only this function is compiled for SSE4.2, so check the processor before calling it. It works on
// the already inverted checksum.
__attribute__((target("sse4.2"))) std::uint32_t withInstruction(std::uint32_t crc, const unsigned char* p,
                                                                std::size_t size)
{
    // Single bytes up to an 8-byte boundary: an address ending in 5 takes three, unless size runs
    // out first.
    while (size > 0 && (reinterpret_cast<std::uintptr_t>(p) & 7u) != 0) {
        crc = _mm_crc32_u8(crc, *p++);
        --size;
    }
    std::uint64_t wide = crc;
    for (; size >= 8; size -= 8, p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        wide = _mm_crc32_u64(wide, word);
    }
    crc = static_cast<std::uint32_t>(wide);
    for (; size > 0; --size)
        crc = _mm_crc32_u8(crc, *p++);
    return crc;
}

bool detectInstruction()
{
    __builtin_cpu_init(); // may run before the constructors that would otherwise do it
    return __builtin_cpu_supports("sse4.2");
}
#endif

} // namespace

std::uint32_t crc32cPortable(const void* data, std::size_t size, std::uint32_t crc)
{
    const auto* p = static_cast<const unsigned char*>(data);
    crc = ~crc;
    for (; size >= 8; size -= 8, p += 8) {
        // The running checksum overlaps the first four bytes only. Byte 0 has seven bytes after it
        // in the step, hence Table[7]; the last has none, hence Table[0].
        const std::uint32_t low = readLe32(p) ^ crc;
        const std::uint32_t high = readLe32(p + 4);
        crc = Table[7][low & 0xFFu] ^ Table[6][(low >> 8) & 0xFFu] ^ Table[5][(low >> 16) & 0xFFu] ^
              Table[4][low >> 24] ^ Table[3][high & 0xFFu] ^ Table[2][(high >> 8) & 0xFFu] ^
              Table[1][(high >> 16) & 0xFFu] ^ Table[0][high >> 24];
    }
    for (; size > 0; --size)
        crc = (crc >> 8) ^ Table[0][(crc ^ *p++) & 0xFFu];
    return ~crc;
}

bool crc32cInstructionAvailable()
{
#ifdef SOSTAVO_CRC32C_SSE42
    static const bool available = detectInstruction();
    return available;
#else
    return false;
#endif
}

std::uint32_t crc32cInstruction(const void* data, std::size_t size, std::uint32_t crc)
{
#ifdef SOSTAVO_CRC32C_SSE42
    return ~withInstruction(~crc, static_cast<const unsigned char*>(data), size);
#else
    return crc32cPortable(data, size, crc);
#endif
}

std::uint32_t crc32c(QByteArrayView bytes, std::uint32_t crc)
{
    const auto size = static_cast<std::size_t>(bytes.size());
    return crc32cInstructionAvailable() ? crc32cInstruction(bytes.data(), size, crc)
                                        : crc32cPortable(bytes.data(), size, crc);
}

} // namespace sostavo::journal

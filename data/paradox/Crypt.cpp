// The encryption of password-protected Paradox tables.
//
// Where the password word W (little-endian u32) lies; the header itself is never encrypted:
//   file                         W at   unprotected
//   .DB level 3.x (0x39 = 3, 4)  0x25   W = 0
//   .DB level 4+ (0x39 >= 5)     0x5C   W = 0; 0x25 holds FF00FF00 (a copy of W there must agree)
//   0x3D  u8  number of auxiliary passwords (their rights are kept in a form not read here)
//
// What is encrypted: every data block of the .DB whole (block header, records, slack), in
// independent 256-byte chunks counted from the block's start (block n starts at
// headerSize + (n - 1) * blockSize); the .MB file whole from offset 0, in 256-byte chunks.
//
// The chunk transform E(a, b, c, d), every sum mod 256, for each position x = 0..255 of the plain
// chunk:
//   step            value
//   destination     y = C[x] - d
//   keystream byte  k = A[x + a] ^ B[y + b] ^ C[y + c]
//   encrypt         cipher[y] = plain[x] ^ k
//   decrypt         plain[x] = cipher[y] ^ k
// A and B are the format's two constant tables (below), C the inverse permutation of B
// (C[B[i]] = i). x -> y is a permutation: each file byte carries exactly one plain byte of the
// same chunk, so changing one plain byte changes one file byte.
//
// Key schedule, K = W mod 65536:
//   what                                     a           b        c        d
//   .DB block n (from 1), chunk i (from 0)   K & 0xFF    K >> 8   i        n mod 256
//   .MB, every chunk                         K & 0xFF    K >> 8   a + 1    b + 1
// The upper half of W plays no part in the encryption: it only verifies the password.
//
// From a password p[0..L-1] (its bytes, L >= 1) to W:
//   1. R[i] = p[i mod L] for i = 0..255
//   2. R' = E(R[0], R[1], R[2], R[3]) applied to R (the parameters taken before the transform)
//   3. low16 = R'[0] + 256 * R'[1]
//   4. S[i] = p[i] for i < L; then for i = L..255 in turn S[i] = A[S[i - L]] ^ i
//   5. S' = E(S[0], S[20], S[40], S[255]) applied to S
//   6. e = XOR of S'[0], S'[2], ..., S'[254]; o = XOR of S'[1], S'[3], ..., S'[255];
//      high16 = e + 256 * o, or 1 where that is 0
//   7. W = high16 * 65536 + low16
#include "data/paradox/Crypt.h"

#include "data/YieldHook.h"
#include "data/paradox/CodecErrors.h"

#include <array>
#include <cstring>

namespace sostavo::paradox
{

namespace
{

using Table = std::array<std::uint8_t, 256>;

// The format's constant tables, as a CRC table is: data, not a secret.
constexpr Table A = {
    0xb2, 0xa5, 0x0c, 0xdd, 0x38, 0xfe, 0xcb, 0x5b, 0x0c, 0x23, 0xec, 0x6a, 0x95, 0x3e, 0xd5, 0x2d,
    0x2c, 0xf7, 0x2d, 0x30, 0xea, 0x15, 0x98, 0xb4, 0x5f, 0x82, 0xd3, 0xaf, 0xf4, 0x4c, 0x84, 0x16,
    0x74, 0x17, 0x05, 0x11, 0xac, 0xdb, 0x43, 0x91, 0x9c, 0x77, 0xa0, 0x38, 0xbe, 0xd6, 0x8f, 0x25,
    0xb1, 0xee, 0x6d, 0x80, 0x37, 0x14, 0xa9, 0x7a, 0x57, 0x38, 0x6c, 0x2f, 0xa6, 0x4f, 0x7c, 0x38,
    0x71, 0xd4, 0x0b, 0x51, 0xf6, 0xb9, 0x45, 0x21, 0x1d, 0x6c, 0x4d, 0x87, 0x6e, 0xa7, 0xe7, 0x21,
    0x0d, 0x85, 0xf4, 0xce, 0x3a, 0x81, 0x6a, 0x3e, 0xd7, 0x32, 0xa4, 0x23, 0xac, 0xe9, 0x01, 0x91,
    0xb0, 0xed, 0xc7, 0x46, 0x12, 0xac, 0x15, 0x3d, 0xff, 0x1b, 0x7b, 0x3b, 0xba, 0xee, 0x2c, 0x2c,
    0x68, 0xa6, 0x62, 0x60, 0xed, 0x5b, 0x84, 0x33, 0x61, 0x62, 0x39, 0x79, 0xd4, 0xd2, 0xeb, 0x60,
    0xb8, 0x25, 0x1d, 0xdb, 0xff, 0x3a, 0x21, 0x9a, 0xb0, 0xc3, 0xf7, 0x63, 0x52, 0xf5, 0x22, 0x94,
    0xf9, 0xb4, 0xb7, 0xbe, 0x9f, 0x54, 0x3b, 0xce, 0xe1, 0x3c, 0x73, 0xcb, 0xea, 0x2d, 0x45, 0x00,
    0x9d, 0xc2, 0x78, 0xe7, 0x96, 0x0f, 0x14, 0x3a, 0xa4, 0xdc, 0x01, 0x64, 0x8d, 0xd6, 0x59, 0x4e,
    0x39, 0x0f, 0x15, 0x7d, 0xf0, 0x8c, 0x8a, 0xc5, 0x78, 0x03, 0x4a, 0xe8, 0xfb, 0xef, 0x18, 0xb4,
    0x52, 0x31, 0x79, 0xd0, 0x8e, 0xaa, 0xc3, 0xc6, 0xce, 0xed, 0xe9, 0x42, 0x5a, 0xd6, 0x2d, 0x06,
    0xc7, 0x9a, 0xb1, 0x38, 0x62, 0xd9, 0x7e, 0x61, 0x74, 0xd2, 0x46, 0xde, 0xcb, 0x2b, 0x0c, 0x59,
    0x0b, 0x64, 0x9d, 0x1c, 0x4f, 0xb2, 0x06, 0x91, 0x9b, 0x63, 0xb5, 0xb2, 0xa9, 0xfd, 0xad, 0x5a,
    0x38, 0xf9, 0x13, 0x6e, 0x9d, 0x2d, 0x4b, 0x02, 0xf9, 0x13, 0x6f, 0x50, 0xcb, 0x21, 0x09, 0xfa,
};

constexpr Table B = {
    0x61, 0xa7, 0x79, 0x02, 0x37, 0x34, 0x6f, 0x81, 0x01, 0xc2, 0xb2, 0xb3, 0xd6, 0x4d, 0x3e, 0x03,
    0x06, 0x60, 0x98, 0x44, 0x46, 0x68, 0x1c, 0xeb, 0x10, 0x4a, 0x5b, 0xae, 0x22, 0x48, 0x24, 0x42,
    0x9f, 0x55, 0x90, 0xc1, 0x7d, 0x2f, 0x6c, 0x41, 0x4e, 0x82, 0x56, 0xd8, 0x1e, 0x32, 0x28, 0xc6,
    0xed, 0xbc, 0x3c, 0x3a, 0xe9, 0x87, 0x3b, 0x8f, 0x86, 0x08, 0xa3, 0xfb, 0xa4, 0x62, 0x99, 0xff,
    0x59, 0xb9, 0xde, 0x2d, 0x58, 0x93, 0x1b, 0xb1, 0x76, 0x2b, 0xaa, 0xd9, 0x2a, 0xac, 0xca, 0xf9,
    0xe0, 0xb7, 0x05, 0x11, 0x77, 0xa9, 0x8e, 0xef, 0xb5, 0xbb, 0x26, 0xea, 0x8d, 0x18, 0x9b, 0xfe,
    0xc7, 0xf8, 0x5a, 0x83, 0xfd, 0x2e, 0x6b, 0x84, 0x33, 0xfa, 0x69, 0xd4, 0x74, 0xbf, 0xcb, 0xc4,
    0x19, 0x96, 0x3f, 0xe5, 0x25, 0xf2, 0xa5, 0xd5, 0x95, 0xf3, 0xa0, 0x39, 0xdc, 0xe4, 0xa1, 0x7f,
    0x7b, 0x49, 0x7a, 0xf1, 0xee, 0xf7, 0x75, 0x09, 0x91, 0x67, 0x97, 0x38, 0xd3, 0x89, 0x47, 0x31,
    0x1f, 0x2c, 0x0e, 0xce, 0x20, 0xcc, 0x9c, 0x23, 0x17, 0x92, 0x0f, 0xf4, 0x13, 0x64, 0x71, 0xc8,
    0xcd, 0x3d, 0xb4, 0xcf, 0xe1, 0x50, 0x52, 0xaf, 0x6d, 0x27, 0xb6, 0x94, 0x30, 0x04, 0x8c, 0x53,
    0x4b, 0xd2, 0x4f, 0x21, 0x29, 0x6a, 0x1a, 0xec, 0x5c, 0x7e, 0x51, 0x9a, 0x0d, 0x85, 0xe6, 0x1d,
    0xc5, 0x88, 0xa8, 0xdd, 0x9e, 0xf6, 0x5f, 0xda, 0xbd, 0x6e, 0x9d, 0x54, 0xdb, 0x5e, 0xc0, 0x80,
    0x5d, 0xb8, 0x40, 0x63, 0x15, 0x12, 0xa2, 0x0c, 0x07, 0xad, 0x70, 0x14, 0x72, 0x16, 0xd0, 0xa6,
    0x65, 0x35, 0xba, 0xe7, 0xab, 0xfc, 0xc3, 0xc9, 0xbe, 0x0b, 0xb0, 0xf5, 0x45, 0xe2, 0x4c, 0x73,
    0x0a, 0x36, 0x78, 0x43, 0x8b, 0x8a, 0xf0, 0x66, 0xd1, 0x00, 0xdf, 0x7c, 0xe3, 0xe8, 0x57, 0xd7,
};

constexpr bool isPermutation(const Table& table)
{
    std::array<bool, 256> seen{};
    for (const std::uint8_t value : table) {
        if (seen[value])
            return false;
        seen[value] = true;
    }
    return true;
}
static_assert(isPermutation(B), "table B must be a permutation of 0..255");

constexpr Table inverseOf(const Table& table)
{
    Table inverse{};
    for (int i = 0; i < 256; ++i)
        inverse[table[static_cast<std::size_t>(i)]] = static_cast<std::uint8_t>(i);
    return inverse;
}

constexpr Table C = inverseOf(B);

constexpr std::uint8_t at(const Table& table, int index)
{
    return table[static_cast<std::size_t>(index & 0xFF)];
}

// Where plain position x goes in the cipher chunk.
int destination(const ChunkKey& key, int x)
{
    return (at(C, x) - key.d) & 0xFF;
}

std::uint8_t keystream(const ChunkKey& key, int x, int y)
{
    return static_cast<std::uint8_t>(at(A, x + key.a) ^ at(B, y + key.b) ^ at(C, y + key.c));
}

// The chunk of a data block that holds file offset offset: its block (from 1), its index in the
// block and where it starts.
struct DataChunk {
    std::int64_t block = 0;
    std::int64_t index = 0;
    std::int64_t start = 0;
};

DataChunk dataChunkOf(const TableHeader& header, std::int64_t offset)
{
    const std::int64_t inData = offset - header.headerSize;
    DataChunk chunk;
    chunk.block = inData / header.blockSize + 1;
    chunk.index = inData % header.blockSize / CryptChunkSize;
    chunk.start = header.headerSize + (chunk.block - 1) * header.blockSize + chunk.index * CryptChunkSize;
    return chunk;
}

} // namespace

ChunkKey dataChunkKey(std::uint32_t word, std::int64_t block, std::int64_t chunk)
{
    return ChunkKey{static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>((word >> 8) & 0xFF),
                    static_cast<std::uint8_t>(chunk & 0xFF), static_cast<std::uint8_t>(block & 0xFF)};
}

ChunkKey memoChunkKey(std::uint32_t word)
{
    const auto a = static_cast<std::uint8_t>(word & 0xFF);
    const auto b = static_cast<std::uint8_t>((word >> 8) & 0xFF);
    return ChunkKey{a, b, static_cast<std::uint8_t>(a + 1), static_cast<std::uint8_t>(b + 1)};
}

void encryptChunk(const ChunkKey& key, const unsigned char* plain, unsigned char* cipher)
{
    for (int x = 0; x < CryptChunkSize; ++x) {
        const int y = destination(key, x);
        cipher[y] = static_cast<unsigned char>(plain[x] ^ keystream(key, x, y));
    }
}

void decryptChunk(const ChunkKey& key, const unsigned char* cipher, unsigned char* plain)
{
    for (int x = 0; x < CryptChunkSize; ++x) {
        const int y = destination(key, x);
        plain[x] = static_cast<unsigned char>(cipher[y] ^ keystream(key, x, y));
    }
}

std::uint32_t passwordWord(QByteArrayView password)
{
    const qsizetype length = password.size();
    if (length == 0)
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(password.data());
    std::array<unsigned char, CryptChunkSize> in{};
    std::array<unsigned char, CryptChunkSize> out{};

    for (int i = 0; i < CryptChunkSize; ++i)
        in[static_cast<std::size_t>(i)] = p[i % length];
    encryptChunk(ChunkKey{in[0], in[1], in[2], in[3]}, in.data(), out.data());
    const std::uint32_t low = out[0] | (std::uint32_t{out[1]} << 8);

    for (int i = 0; i < CryptChunkSize; ++i)
        in[static_cast<std::size_t>(i)] =
            i < length ? p[i]
                       : static_cast<unsigned char>(at(A, in[static_cast<std::size_t>(i - length)]) ^ i);
    encryptChunk(ChunkKey{in[0], in[20], in[40], in[255]}, in.data(), out.data());
    std::uint32_t even = 0;
    std::uint32_t odd = 0;
    for (int i = 0; i < CryptChunkSize; i += 2) {
        even ^= out[static_cast<std::size_t>(i)];
        odd ^= out[static_cast<std::size_t>(i + 1)];
    }
    std::uint32_t high = even | (odd << 8);
    if (high == 0)
        high = 1;
    return (high << 16) | low;
}

void decryptDataBlocks(const TableHeader& header, QByteArrayView file, unsigned char* plain,
                       const QString& tableName)
{
    const std::int64_t size = file.size();
    const auto* in = reinterpret_cast<const unsigned char*>(file.data());
    if (header.headerSize < 0 || header.headerSize > size || header.blockSize < CryptChunkSize ||
        header.blockSize % CryptChunkSize != 0)
        errors::damaged(tableName, QStringLiteral("intestazione non valida"));
    if ((size - header.headerSize) % CryptChunkSize != 0)
        errors::damaged(tableName, QStringLiteral("i blocchi cifrati non finiscono con la fine del file "
                                                  "(file troncato)"));
    std::memcpy(plain, in, static_cast<std::size_t>(header.headerSize));
    // A table of a hundred megabytes takes a good part of a second: the caller has a turn every
    // so many blocks.
    constexpr unsigned BlocksBetweenYields = 64;
    YieldEvery yield(BlocksBetweenYields);
    const std::int64_t chunksPerBlock = header.blockSize / CryptChunkSize;
    std::int64_t block = 1;
    for (std::int64_t start = header.headerSize; start < size; start += header.blockSize, ++block) {
        yield.step();
        for (std::int64_t chunk = 0; chunk < chunksPerBlock; ++chunk) {
            const std::int64_t at = start + chunk * CryptChunkSize;
            if (at >= size)
                break;
            decryptChunk(dataChunkKey(header.passwordWord, block, chunk), in + at, plain + at);
        }
    }
}

FileByte encryptedByteAt(const TableHeader& header, std::int64_t offset, unsigned char value)
{
    const DataChunk chunk = dataChunkOf(header, offset);
    const ChunkKey key = dataChunkKey(header.passwordWord, chunk.block, chunk.index);
    const int x = static_cast<int>(offset - chunk.start);
    const int y = destination(key, x);
    return FileByte{chunk.start + y, static_cast<unsigned char>(value ^ keystream(key, x, y))};
}

std::int64_t plainOffsetOf(const TableHeader& header, std::int64_t offset)
{
    const DataChunk chunk = dataChunkOf(header, offset);
    // y = C[x] - d, so C[x] = y + d and x = B[y + d]; d is the block number, whatever the password.
    const int y = static_cast<int>(offset - chunk.start);
    return chunk.start + at(B, y + static_cast<int>(chunk.block & 0xFF));
}

FileByte plainByteAt(const TableHeader& header, std::int64_t offset, unsigned char value)
{
    const DataChunk chunk = dataChunkOf(header, offset);
    const ChunkKey key = dataChunkKey(header.passwordWord, chunk.block, chunk.index);
    const std::int64_t plain = plainOffsetOf(header, offset);
    const int x = static_cast<int>(plain - chunk.start);
    const int y = static_cast<int>(offset - chunk.start);
    return FileByte{plain, static_cast<unsigned char>(value ^ keystream(key, x, y))};
}

} // namespace sostavo::paradox

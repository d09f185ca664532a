#pragma once
// The encryption of password-protected Paradox tables (the layout, the transform and the key
// schedule are described at the top of Crypt.cpp). The data blocks of a protected .DB are read
// decrypted and written encrypted again byte by byte; the header's password word is what a
// password is checked against, never a way round it: a header is parsed as protected only with
// the word of a password given for it (parseHeader, Codec.h).
#include "data/paradox/Codec.h"

#include <QByteArrayView>
#include <QString>
#include <cstdint>

namespace sostavo::paradox
{

// The unit of the encryption: a data block is encrypted in chunks of this size counted from the
// block's start, a .MB file in chunks counted from offset 0.
constexpr int CryptChunkSize = 256;

// The 32-bit word that a password gives and that the header of a table protected by it holds, from
// the password's bytes (case-sensitive). 0 for an empty password: no protected table holds 0.
std::uint32_t passwordWord(QByteArrayView password);

// The four parameters of the transform of one chunk.
struct ChunkKey {
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    std::uint8_t c = 0;
    std::uint8_t d = 0;
};

// The key of chunk `chunk` (from 0) of data block `block` (from 1) of a .DB protected by word.
ChunkKey dataChunkKey(std::uint32_t word, std::int64_t block, std::int64_t chunk);
// The key of every chunk of the .MB of a table protected by word.
ChunkKey memoChunkKey(std::uint32_t word);

// One chunk, CryptChunkSize bytes in and out (not overlapping).
void encryptChunk(const ChunkKey& key, const unsigned char* plain, unsigned char* cipher);
void decryptChunk(const ChunkKey& key, const unsigned char* cipher, unsigned char* plain);

// Where a byte lies in the file and what it holds there.
struct FileByte {
    std::int64_t offset = 0;
    unsigned char value = 0;
};

// The file of a protected table (header.passwordWord set by parseHeader) with every data block
// decrypted into plain (file.size() bytes); the header is copied as it is. Throws StoreError
// (damaged) when the blocks do not end on a whole chunk, since the bytes of a cut chunk cannot be
// told.
void decryptDataBlocks(const TableHeader& header, QByteArrayView file, unsigned char* plain,
                       const QString& tableName);

// The file byte that carries the plain byte at offset (inside a data block, as records are) of a
// protected table when that byte holds value: its place within the same chunk, and the byte there.
FileByte encryptedByteAt(const TableHeader& header, std::int64_t offset, unsigned char value);

// The offset of the plain byte that the file byte at offset (inside a data block) carries.
std::int64_t plainOffsetOf(const TableHeader& header, std::int64_t offset);

// The plain byte that the file byte at offset (inside a data block) of a protected table carries
// when that byte holds value: its place within the same chunk, and what it holds there.
FileByte plainByteAt(const TableHeader& header, std::int64_t offset, unsigned char value);

} // namespace sostavo::paradox

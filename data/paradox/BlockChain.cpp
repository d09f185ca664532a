// Walks the chain of data blocks of a .DB file and lists where its live records are.
//
// Block n (numbered from 1) starts at headerSize + (n - 1) * blockSize; the chain starts at the
// header's firstBlock and is in general not in file order. Each block starts with a 6-byte
// little-endian block header:
//   off  size  meaning
//   0    u16   next block in the chain (0 = last)
//   2    u16   previous block (0 = first)
//   4    s16   addDataSize: offset of the last record, counted from byte 6;
//              -recordSize for an empty block
// Records follow from byte 6, contiguous, never spanning blocks. Bytes after the last record are
// leftovers of old records: never read as data. The last block of a file may be stored only in
// part (BDE writes just its used part, rounded up to 1 KB), so what must lie inside the file is
// the used part of each block, not the whole block.
#include "data/paradox/Codec.h"

#include "data/YieldHook.h"
#include "data/paradox/ByteOrder.h"
#include "data/paradox/CodecErrors.h"

#include <algorithm>

namespace sostavo::paradox
{

std::vector<std::uint32_t> recordOffsets(const TableHeader& header, QByteArrayView file,
                                         const QString& tableName)
{
    const auto* p = reinterpret_cast<const unsigned char*>(file.data());
    const std::int64_t fileSize = file.size();
    // Every offset is kept in 4 bytes: a table file is never that large (its block numbers are
    // 16-bit), so a larger one is not a table this program may touch.
    if (fileSize > MaxTableFileSize)
        errors::damaged(tableName, QStringLiteral("il file supera i 4 GB, più di quanto una tabella "
                                                  "Paradox può occupare"));
    const int recordSize = header.recordSize;
    const int blockSize = header.blockSize;
    if (recordSize < 1 || blockSize < 1024 || recordSize > blockSize - 6 || header.headerSize < 0 ||
        header.headerSize > fileSize || header.fileBlocks < 0 || header.firstBlock < 0)
        errors::damaged(tableName, QStringLiteral("intestazione non valida"));
    if (header.blocksInUse > header.fileBlocks || header.firstBlock > header.fileBlocks ||
        header.lastBlock > header.fileBlocks)
        errors::damaged(tableName,
                        QStringLiteral("i numeri di blocco dell'intestazione superano i %1 blocchi del file")
                            .arg(header.fileBlocks));

    std::vector<std::uint32_t> offsets;
    // numRecords is not trusted for the allocation: no more records than the file can hold.
    offsets.reserve(
        static_cast<std::size_t>(std::min<std::int64_t>(header.numRecords, fileSize / recordSize)));

    std::vector<bool> visited(static_cast<std::size_t>(header.fileBlocks) + 1, false);
    int block = header.firstBlock;
    int previous = 0;
    int chainLength = 0;
    const int lastRecordLimit = blockSize - 6 - recordSize; // largest valid addDataSize
    // A chain of tens of thousands of blocks, each first touched here: the caller has a turn
    // every so many blocks.
    constexpr unsigned BlocksBetweenYields = 64;
    YieldEvery yield(BlocksBetweenYields);
    while (block != 0) {
        yield.step();
        if (block < 1 || block > header.fileBlocks)
            errors::damaged(
                tableName,
                QStringLiteral("la catena dei blocchi punta al blocco %1, fuori dai %2 blocchi del file")
                    .arg(block)
                    .arg(header.fileBlocks));
        if (visited[static_cast<std::size_t>(block)])
            errors::damaged(tableName,
                            QStringLiteral("la catena dei blocchi torna sul blocco %1").arg(block));
        visited[static_cast<std::size_t>(block)] = true;
        ++chainLength;

        const std::int64_t start = header.headerSize + std::int64_t{block - 1} * blockSize;
        if (start + 6 > fileSize)
            errors::damaged(
                tableName,
                QStringLiteral("il blocco %1 è oltre la fine del file (file troncato)").arg(block));
        const int next = bytes::le16(p + start);
        const int prev = bytes::le16(p + start + 2);
        const int addDataSize = bytes::le16s(p + start + 4);
        if (prev != previous)
            errors::damaged(tableName,
                            QStringLiteral("il blocco %1 indica come precedente il blocco %2 invece del %3")
                                .arg(block)
                                .arg(prev)
                                .arg(previous));
        int count = 0;
        if (addDataSize != -recordSize) {
            if (addDataSize < 0 || addDataSize % recordSize != 0 || addDataSize > lastRecordLimit)
                errors::damaged(tableName,
                                QStringLiteral("il blocco %1 dichiara un contenuto non valido (%2 byte)")
                                    .arg(block)
                                    .arg(addDataSize));
            count = addDataSize / recordSize + 1;
        }
        const std::int64_t firstRecord = start + 6;
        if (firstRecord + std::int64_t{count} * recordSize > fileSize)
            errors::damaged(
                tableName,
                QStringLiteral("i record del blocco %1 vanno oltre la fine del file (file troncato)")
                    .arg(block));
        if (offsets.size() + static_cast<std::size_t>(count) > header.numRecords)
            errors::damaged(
                tableName, QStringLiteral("i blocchi contengono più record dei %1 indicati nell'intestazione")
                               .arg(header.numRecords));
        for (int i = 0; i < count; ++i)
            offsets.push_back(static_cast<std::uint32_t>(firstRecord + std::int64_t{i} * recordSize));
        previous = block;
        block = next;
    }

    if (chainLength != header.blocksInUse)
        errors::damaged(tableName, QStringLiteral("la catena conta %1 blocchi, l'intestazione %2")
                                       .arg(chainLength)
                                       .arg(header.blocksInUse));
    if (previous != header.lastBlock)
        errors::damaged(tableName,
                        QStringLiteral("la catena finisce al blocco %1, l'intestazione indica il %2")
                            .arg(previous)
                            .arg(header.lastBlock));
    if (offsets.size() != header.numRecords)
        errors::damaged(tableName,
                        QStringLiteral("i blocchi contengono %1 record, l'intestazione ne indica %2")
                            .arg(offsets.size())
                            .arg(header.numRecords));
    return offsets;
}

} // namespace sostavo::paradox

// Reads and checks the header of a Paradox .DB file (format levels 3.0 to 7).
//
// Fixed part, offsets 0x00..0x57 (every level), little-endian:
//   off   size  meaning
//   0x00  u16   recordSize: bytes per record
//   0x02  u16   headerSize: file offset of block 1 (odd values in level 3.x files)
//   0x04  u8    fileType: 0 keyed .DB, 2 unkeyed .DB, 1 and 3..8 index files
//   0x05  u8    maxTableSize: block size in KB (1, 2, 3, 4, 8, 16, 32)
//   0x06  u32   numRecords
//   0x0A  u16   blocks in use (length of the data-block chain)
//   0x0C  u16   fileBlocks: blocks present in the file, free ones included
//   0x0E  u16   firstBlock: head of the chain, 0 for an empty table
//   0x10  u16   lastBlock: tail of the chain (not necessarily the highest number)
//   0x14  u8    modifiedFlags1: non-zero = Paradox wants the table rebuilt
//   0x21  u16   numFields
//   0x23  u16   primaryKeyFields: leading key fields, 0 = unkeyed
//   0x25  u32   encryption1: level 3.x password code, 0 = none; level 4+: FF00FF00 (see 0x5C)
//   0x29  u8    sortOrder: numeric id of the language driver
//   0x2A  u8    modifiedFlags2: non-zero = rebuild required
//   0x38  u8    writeProtected
//   0x39  u8    fileVersionID: 03 level 3.0, 04 3.5, 05..09 4, 0A..0B 5, 0C 7
//   0x4F  u8    indexUpdateRequired: non-zero = rebuild required
//   0x51  u16   realHeaderSize: end of the used header (level 4+; 0 in level 3.0)
//   (the other bytes are counters and runtime pointers the engine leaves behind: not read)
//
// Data header, offsets 0x58..0x77, only in level 4+ (fileVersionID >= 5) .DB files:
//   0x5C  u32   encryption2: password code, 0 = none
//   0x6A  u16   dosCodePage: code page of the creating system (0 with some drivers)
//
// Variable part, from 0x78 (level 4+) or 0x58 (level 3.x), in order:
//   numFields x (u8 type, u8 size)        field list; BCD: size = decimals, 17 bytes in the record
//   4 bytes                                tableNamePtr (runtime garbage)
//   numFields x 4 bytes                    fieldNamePtrs (runtime garbage)
//   79 bytes (261 for 0x0C)                table name, zero padded (often "resttemp.DB")
//   numFields x NUL-terminated string      field names, in the table's code page
//   level 4+: numFields x u16              field numbers
//   level 4+: NUL-terminated string        language driver name ("ascii", "ANSIINTL", ...)
// In level 4+ files the end of the driver name is realHeaderSize (0x51). Level 3.x files stop
// after the field names (3.5 files carry a few more unexplained bytes before realHeaderSize).
#include "data/paradox/Codec.h"

#include "data/paradox/ByteOrder.h"
#include "data/paradox/CodePages.h"
#include "data/paradox/CodecErrors.h"

#include <algorithm>

namespace sostavo::paradox
{

namespace
{

using bytes::le16;
using bytes::le32;

constexpr int FixedHeaderEnd = 0x58;
constexpr int DataHeaderEnd = 0x78;
constexpr std::uint32_t LevelFourEncryptionMarker = 0xFF00FF00u;

bool isKnownType(int code)
{
    switch (code) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x09:
    case 0x0C:
    case 0x0D:
    case 0x0E:
    case 0x0F:
    case 0x10:
    case 0x14:
    case 0x15:
    case 0x16:
    case 0x17:
    case 0x18:
        return true;
    default:
        return false;
    }
}

// Bytes the field takes in the record, or 0 when the header's size byte does not fit the type.
int widthOf(FieldType type, int sizeByte)
{
    switch (type) {
    case FieldType::Alpha:
    case FieldType::Bytes:
        return sizeByte >= 1 ? sizeByte : 0;
    case FieldType::Logical:
        return sizeByte == 1 ? 1 : 0;
    case FieldType::Short:
        return sizeByte == 2 ? 2 : 0;
    case FieldType::Date:
    case FieldType::Long:
    case FieldType::Time:
    case FieldType::AutoIncrement:
        return sizeByte == 4 ? 4 : 0;
    case FieldType::Money:
    case FieldType::Number:
    case FieldType::Timestamp:
        return sizeByte == 8 ? 8 : 0;
    case FieldType::Bcd:
        return sizeByte <= 32 ? 17 : 0;
    case FieldType::Memo:
    case FieldType::Blob:
    case FieldType::FormattedMemo:
    case FieldType::Ole:
    case FieldType::Graphic:
        // a leader holding the start of the data, then the 10-byte descriptor
        return sizeByte >= 10 ? sizeByte : 0;
    }
    return 0;
}

bool isValidBlockSizeCode(int kb)
{
    return kb == 1 || kb == 2 || kb == 3 || kb == 4 || kb == 8 || kb == 16 || kb == 32;
}

QString hex(unsigned value, int digits = 2)
{
    return QStringLiteral("0x%1").arg(value, digits, 16, QLatin1Char('0'));
}

} // namespace

TableHeader parseHeader(QByteArrayView fileStart, std::int64_t fileSize, const QString& tableName)
{
    const auto* p = reinterpret_cast<const unsigned char*>(fileStart.data());
    // Everything the header parser reads lies before this limit: inside the bytes handed in and
    // inside the file.
    const std::int64_t readable = std::min<std::int64_t>(fileStart.size(), fileSize);
    if (readable < FixedHeaderEnd)
        errors::damaged(tableName,
                        QStringLiteral("il file è troppo corto per essere una tabella Paradox (%1 byte)")
                            .arg(std::max<std::int64_t>(fileSize, 0)));

    TableHeader h;
    h.fileVersion = p[0x39];
    h.fileType = p[0x04];
    if (h.fileVersion < 0x03 || h.fileVersion > 0x0C)
        errors::refused(
            tableName,
            QStringLiteral("il formato del file non è riconosciuto (versione %1)").arg(hex(h.fileVersion)));
    if (h.fileType == 1 || (h.fileType >= 3 && h.fileType <= 8))
        errors::refused(tableName, QStringLiteral("il file è un indice Paradox, non una tabella"));
    if (h.fileType != 0 && h.fileType != 2)
        errors::damaged(tableName, QStringLiteral("tipo di file sconosciuto (%1)").arg(h.fileType));

    const bool hasDataHeader = h.fileVersion >= 0x05;
    if (hasDataHeader && readable < DataHeaderEnd)
        errors::damaged(tableName, QStringLiteral("l'intestazione è troncata"));

    // Encrypted tables have every data block encrypted; reading around the password is not an option.
    const std::uint32_t encryption1 = le32(p + 0x25);
    if (!hasDataHeader && encryption1 != 0)
        errors::passwordProtected(tableName);
    if (hasDataHeader &&
        ((encryption1 != 0 && encryption1 != LevelFourEncryptionMarker) || le32(p + 0x5C) != 0))
        errors::passwordProtected(tableName);

    if (p[0x38] != 0)
        errors::refused(tableName, QStringLiteral("è protetta in scrittura da Paradox"));
    if (p[0x14] != 0 || p[0x2A] != 0 || p[0x4F] != 0)
        errors::refused(
            tableName,
            QStringLiteral("Paradox la segnala da ricostruire (indici o struttura non aggiornati); "
                           "ripararla prima con Paradox"));

    const int blockSizeCode = p[0x05];
    if (!isValidBlockSizeCode(blockSizeCode))
        errors::damaged(tableName,
                        QStringLiteral("dimensione dei blocchi non valida (codice %1)").arg(blockSizeCode));
    h.blockSize = blockSizeCode * 1024;
    h.recordSize = le16(p + 0x00);
    h.headerSize = le16(p + 0x02);
    h.numRecords = le32(p + 0x06);
    h.blocksInUse = le16(p + 0x0A);
    h.fileBlocks = le16(p + 0x0C);
    h.firstBlock = le16(p + 0x0E);
    h.lastBlock = le16(p + 0x10);
    h.primaryKeyFields = le16(p + 0x23);
    h.sortOrderId = p[0x29];
    h.dosCodePage = hasDataHeader ? le16(p + 0x6A) : 0;
    const int numFields = le16(p + 0x21);

    if (h.headerSize > fileSize)
        errors::damaged(tableName, QStringLiteral("l'intestazione (%1 byte) è più lunga del file (%2 byte)")
                                       .arg(h.headerSize)
                                       .arg(fileSize));
    if (h.recordSize < 1)
        errors::damaged(tableName, QStringLiteral("dimensione del record nulla"));
    if (h.recordSize > h.blockSize - 6)
        errors::damaged(tableName, QStringLiteral("un record di %1 byte non sta in un blocco di %2 byte")
                                       .arg(h.recordSize)
                                       .arg(h.blockSize));
    if (numFields < 1)
        errors::damaged(tableName, QStringLiteral("la tabella non ha campi"));
    if (h.primaryKeyFields > numFields)
        errors::damaged(tableName,
                        QStringLiteral("%1 campi chiave su %2 campi").arg(h.primaryKeyFields).arg(numFields));

    // Everything below lies inside the header proper.
    const std::int64_t limit = std::min<std::int64_t>(readable, h.headerSize);
    std::int64_t pos = hasDataHeader ? DataHeaderEnd : FixedHeaderEnd;
    auto need = [&](std::int64_t count) {
        if (pos + count > limit)
            errors::damaged(
                tableName, QStringLiteral("l'intestazione è troncata o non corrisponde al numero dei campi"));
    };

    need(2 * std::int64_t{numFields});
    h.fields.resize(static_cast<std::size_t>(numFields));
    int offset = 0;
    for (int i = 0; i < numFields; ++i) {
        const int code = p[pos + 2 * i];
        const int sizeByte = p[pos + 2 * i + 1];
        if (!isKnownType(code))
            errors::damaged(
                tableName,
                QStringLiteral("il campo %1 ha un tipo sconosciuto (%2)").arg(i + 1).arg(hex(code)));
        FieldDef& f = h.fields[static_cast<std::size_t>(i)];
        f.type = static_cast<FieldType>(code);
        f.sizeByte = sizeByte;
        f.width = widthOf(f.type, sizeByte);
        if (f.width == 0)
            errors::damaged(tableName,
                            QStringLiteral("il campo %1 (tipo %2) ha una dimensione non valida (%3)")
                                .arg(i + 1)
                                .arg(QLatin1Char(typeLetter(f.type)))
                                .arg(sizeByte));
        f.offset = offset;
        offset += f.width;
    }
    if (offset != h.recordSize)
        errors::damaged(
            tableName,
            QStringLiteral(
                "la somma delle dimensioni dei campi (%1 byte) non è la dimensione del record (%2 byte)")
                .arg(offset)
                .arg(h.recordSize));
    pos += 2 * std::int64_t{numFields};

    const int tableNameSlot = h.fileVersion == 0x0C ? 261 : 79;
    need(4 + 4 * std::int64_t{numFields} + tableNameSlot);
    pos += 4 + 4 * std::int64_t{numFields} + tableNameSlot;

    // Returns the string at pos (without its NUL) and moves past the NUL.
    auto takeString = [&]() {
        const std::int64_t start = pos;
        while (pos < limit && p[pos] != 0)
            ++pos;
        if (pos >= limit)
            errors::damaged(
                tableName, QStringLiteral("l'intestazione è troncata o non corrisponde al numero dei campi"));
        const auto text = QByteArrayView(p + start, pos - start);
        ++pos;
        return text;
    };

    std::vector<QByteArrayView> rawNames;
    rawNames.reserve(h.fields.size());
    for (int i = 0; i < numFields; ++i)
        rawNames.push_back(takeString());

    if (hasDataHeader) {
        need(2 * std::int64_t{numFields});
        pos += 2 * std::int64_t{numFields};
        h.sortOrderName = QString::fromLatin1(takeString());
        const int realHeaderSize = le16(p + 0x51);
        if (pos != realHeaderSize)
            errors::damaged(tableName, QStringLiteral("l'intestazione finisce al byte %1 ma dichiara %2 byte")
                                           .arg(pos)
                                           .arg(realHeaderSize));
    }

    if (codePageFor(h).isEmpty())
        errors::refused(
            tableName,
            QStringLiteral("la codifica dei caratteri (driver \"%1\", code page %2) non è disponibile")
                .arg(h.sortOrderName)
                .arg(h.dosCodePage));
    const auto codec = TextCodec::forHeader(h);
    for (int i = 0; i < numFields; ++i)
        h.fields[static_cast<std::size_t>(i)].name = codec->decode(rawNames[static_cast<std::size_t>(i)]);
    return h;
}

} // namespace sostavo::paradox

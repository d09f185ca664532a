// Reads the header of a Paradox .DB file or of one of its secondary indexes (.Xnn, .XGn), format
// levels 3.0 to 7, and checks a table's header. An index file is itself a table and has the same
// header; the parts only an index uses are marked so.
//
// Fixed part, offsets 0x00..0x57 (every level), little-endian:
//   off   size  meaning
//   0x00  u16   recordSize: bytes per record
//   0x02  u16   headerSize: file offset of block 1 (odd values in level 3.x files)
//   0x04  u8    fileType: 0 keyed .DB, 2 unkeyed .DB, 3 and 6 non-maintained .Xnn and .XGn,
//               5 and 8 maintained .Xnn and .XGn (1, 4 and 7: .PX, .Ynn, .YGn, only refused)
//   0x05  u8    maxTableSize: block size in KB (1, 2, 3, 4, 8, 16, 32)
//   0x06  u32   numRecords
//   0x0A  u16   blocks in use (length of the data-block chain)
//   0x0C  u16   fileBlocks: blocks present in the file, free ones included
//   0x0E  u16   firstBlock: head of the chain, 0 for an empty table
//   0x10  u16   lastBlock: tail of the chain (not necessarily the highest number)
//   0x14  u8    modifiedFlags1: non-zero = Paradox wants the table rebuilt
//   0x15  u8    indexFieldNumber: index only, table field number of the first indexed field
//   0x21  u16   numFields
//   0x23  u16   primaryKeyFields: leading key fields, 0 = unkeyed
//   0x25  u32   encryption1: level 3.x password word, 0 = none; level 4+: FF00FF00 (see 0x5C), or
//               0, or a copy of the word at 0x5C
//   0x29  u8    sortOrder: numeric id of the language driver
//   0x2A  u8    modifiedFlags2: non-zero = rebuild required
//   0x38  u8    writeProtected
//   0x39  u8    fileVersionID: 03 level 3.0, 04 3.5, 05..09 4, 0A..0B 5, 0C 7
//   0x3D  u8    auxPasswords: number of auxiliary passwords of a protected table
//   0x4F  u8    indexUpdateRequired: non-zero = rebuild required
//   0x51  u16   realHeaderSize: end of the used header (level 4+; 0 in level 3.0)
//   (the other bytes are counters and runtime pointers the engine leaves behind: not read)
//
// Data header, offsets 0x58..0x77, only in level 4+ (fileVersionID >= 5) files:
//   0x5C  u32   encryption2: password word, 0 = none (a protected table's data blocks are
//               encrypted: Crypt.cpp)
//   0x6A  u16   dosCodePage: code page of the creating system (0 with some drivers)
//
// Variable part, from 0x78 (level 4+) or 0x58 (level 3.x), in order:
//   numFields x (u8 type, u8 size)        field list; BCD: size = decimals, 17 bytes in the record
//   4 bytes                                tableNamePtr (runtime garbage)
//   numFields x 4 bytes                    fieldNamePtrs (runtime garbage)
//   79 bytes (261 for 0x0C)                table name, zero padded (often "resttemp.DB")
//   numFields x NUL-terminated string      field names, in the table's code page
//   level 4+: numFields x u16              field numbers: 1..n in a table; in an index, table
//                                          field numbers, bit 15 set = descending (level 7)
//   level 4+: NUL-terminated string        language driver name ("ascii", "ANSIINTL", ...)
//   level 4+ index: NUL-terminated string  index name, read when bytes remain before
//                                          realHeaderSize (.XGn; a plain .Xnn ends with the driver)
// In level 4+ files the last of these ends at realHeaderSize (0x51). Level 3.x files stop after
// the field names (3.5 files carry a few more unexplained bytes before realHeaderSize).
#include "data/paradox/Codec.h"

#include "data/paradox/ByteOrder.h"
#include "data/paradox/CodePages.h"
#include "data/paradox/CodecErrors.h"
#include "data/paradox/RawHeader.h"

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

bool isSecondaryIndex(int fileType)
{
    return fileType == 3 || fileType == 5 || fileType == 6 || fileType == 8;
}

bool RawHeader::passwordProtected() const
{
    if (!hasDataHeader)
        return encryption1 != 0;
    return (encryption1 != 0 && encryption1 != LevelFourEncryptionMarker) || encryption2 != 0;
}

bool RawHeader::passwordPlacesDisagree() const
{
    return hasDataHeader && encryption1 != 0 && encryption1 != LevelFourEncryptionMarker &&
           encryption2 != 0 && encryption1 != encryption2;
}

std::uint32_t RawHeader::passwordWord() const
{
    if (!passwordProtected())
        return 0;
    if (!hasDataHeader || encryption2 == 0)
        return encryption1;
    return encryption2;
}

RawHeader readRawHeader(QByteArrayView fileStart, std::int64_t fileSize)
{
    const auto* p = reinterpret_cast<const unsigned char*>(fileStart.data());
    const std::int64_t readable = std::min<std::int64_t>(fileStart.size(), fileSize);
    RawHeader h;
    if (readable < FixedHeaderEnd)
        return h;
    h.recordSize = le16(p + 0x00);
    h.headerSize = le16(p + 0x02);
    h.fileType = p[0x04];
    h.blockSizeKb = p[0x05];
    h.numRecords = le32(p + 0x06);
    h.blocksInUse = le16(p + 0x0A);
    h.fileBlocks = le16(p + 0x0C);
    h.firstBlock = le16(p + 0x0E);
    h.lastBlock = le16(p + 0x10);
    h.rebuildRequired = p[0x14] != 0 || p[0x2A] != 0 || p[0x4F] != 0;
    h.indexFieldNumber = p[0x15];
    h.numFields = le16(p + 0x21);
    h.primaryKeyFields = le16(p + 0x23);
    h.encryption1 = le32(p + 0x25);
    h.sortOrderId = p[0x29];
    h.writeProtected = p[0x38] != 0;
    h.fileVersion = p[0x39];
    h.auxPasswords = p[0x3D];
    h.realHeaderSize = le16(p + 0x51);
    h.readUpTo = HeaderPart::FixedPart;

    h.hasDataHeader = h.fileVersion >= 0x05;
    std::int64_t pos = FixedHeaderEnd;
    if (h.hasDataHeader) {
        if (readable < DataHeaderEnd)
            return h;
        h.encryption2 = le32(p + 0x5C);
        h.dosCodePage = le16(p + 0x6A);
        pos = DataHeaderEnd;
    }
    h.readUpTo = HeaderPart::DataHeader;
    h.end = pos;

    // Everything below lies inside the header proper.
    const std::int64_t limit = std::min<std::int64_t>(readable, h.headerSize);
    const std::int64_t numFields = h.numFields;
    const auto fits = [&](std::int64_t count) { return pos + count <= limit; };
    // The string at pos without its NUL; pos moves past the NUL. False when it runs off the header.
    const auto takeString = [&](QByteArrayView& text) {
        const std::int64_t start = pos;
        while (pos < limit && p[pos] != 0)
            ++pos;
        if (pos >= limit)
            return false;
        text = QByteArrayView(p + start, pos - start);
        ++pos;
        return true;
    };

    if (!fits(2 * numFields))
        return h;
    h.fields.resize(static_cast<std::size_t>(numFields));
    for (std::size_t i = 0; i < h.fields.size(); ++i) {
        h.fields[i].type = p[pos + 2 * i];
        h.fields[i].sizeByte = p[pos + 2 * i + 1];
    }
    pos += 2 * numFields;
    h.readUpTo = HeaderPart::FieldList;
    h.end = pos;

    const int tableNameSlot = h.fileVersion == 0x0C ? 261 : 79;
    if (!fits(4 + 4 * numFields + tableNameSlot))
        return h;
    pos += 4 + 4 * numFields + tableNameSlot;
    for (RawField& field : h.fields) {
        if (!takeString(field.name))
            return h;
    }
    h.readUpTo = HeaderPart::FieldNames;
    h.end = pos;

    if (h.hasDataHeader) {
        if (!fits(2 * numFields))
            return h;
        for (std::size_t i = 0; i < h.fields.size(); ++i)
            h.fields[i].number = le16(p + pos + 2 * i);
        pos += 2 * numFields;
        if (!takeString(h.sortOrderName))
            return h;
        if (isSecondaryIndex(h.fileType) && pos < h.realHeaderSize && !takeString(h.indexName))
            return h;
    }
    h.readUpTo = HeaderPart::Whole;
    h.end = pos;
    return h;
}

TableHeader parseHeader(QByteArrayView fileStart, std::int64_t fileSize, const QString& tableName,
                        const PasswordQuery& password)
{
    const RawHeader raw = readRawHeader(fileStart, fileSize);
    if (!raw.reached(HeaderPart::FixedPart))
        errors::damaged(tableName,
                        QStringLiteral("il file è troppo corto per essere una tabella Paradox (%1 byte)")
                            .arg(std::max<std::int64_t>(fileSize, 0)));

    TableHeader h;
    h.fileVersion = raw.fileVersion;
    h.fileType = raw.fileType;
    if (h.fileVersion < 0x03 || h.fileVersion > 0x0C)
        errors::refused(
            tableName,
            QStringLiteral("il formato del file non è riconosciuto (versione %1)").arg(hex(h.fileVersion)));
    if (h.fileType == 1 || (h.fileType >= 3 && h.fileType <= 8))
        errors::refused(tableName, QStringLiteral("il file è un indice Paradox, non una tabella"));
    if (h.fileType != 0 && h.fileType != 2)
        errors::damaged(tableName, QStringLiteral("tipo di file sconosciuto (%1)").arg(h.fileType));
    if (!raw.reached(HeaderPart::DataHeader))
        errors::damaged(tableName, QStringLiteral("l'intestazione è troncata"));

    // A protected table is read only with its master password; the header must say plainly which
    // word that is. Auxiliary passwords keep their rights in a part of the header nobody has
    // described, so such a header is not one this parser can vouch for.
    const std::uint32_t headerWord = raw.passwordWord();
    if (headerWord != 0) {
        if (raw.passwordPlacesDisagree())
            errors::refused(tableName,
                            QStringLiteral("le due copie del codice della password nell'intestazione (byte "
                                           "0x25 e 0x5C) non coincidono"));
        if (raw.auxPasswords != 0)
            errors::auxiliaryPasswords(tableName);
        if (!password)
            errors::passwordProtected(tableName);
    }
    if (raw.writeProtected)
        errors::refused(tableName, QStringLiteral("è protetta in scrittura da Paradox"));
    if (raw.rebuildRequired)
        errors::refused(
            tableName,
            QStringLiteral("Paradox la segnala da ricostruire (indici o struttura non aggiornati); "
                           "ripararla prima con Paradox"));

    if (!isValidBlockSizeCode(raw.blockSizeKb))
        errors::damaged(tableName,
                        QStringLiteral("dimensione dei blocchi non valida (codice %1)").arg(raw.blockSizeKb));
    h.blockSize = raw.blockSizeKb * 1024;
    h.recordSize = raw.recordSize;
    h.headerSize = raw.headerSize;
    h.numRecords = raw.numRecords;
    h.blocksInUse = raw.blocksInUse;
    h.fileBlocks = raw.fileBlocks;
    h.firstBlock = raw.firstBlock;
    h.lastBlock = raw.lastBlock;
    h.primaryKeyFields = raw.primaryKeyFields;
    h.sortOrderId = raw.sortOrderId;
    h.dosCodePage = raw.dosCodePage;
    const int numFields = raw.numFields;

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

    const auto truncatedAt = [&](HeaderPart part) {
        if (!raw.reached(part))
            errors::damaged(
                tableName, QStringLiteral("l'intestazione è troncata o non corrisponde al numero dei campi"));
    };
    truncatedAt(HeaderPart::FieldList);
    h.fields.resize(raw.fields.size());
    int offset = 0;
    for (std::size_t i = 0; i < raw.fields.size(); ++i) {
        const int code = raw.fields[i].type;
        const int sizeByte = raw.fields[i].sizeByte;
        if (!isKnownType(code))
            errors::damaged(
                tableName,
                QStringLiteral("il campo %1 ha un tipo sconosciuto (%2)").arg(i + 1).arg(hex(code)));
        FieldDef& f = h.fields[i];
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

    truncatedAt(HeaderPart::Whole);
    if (raw.hasDataHeader) {
        h.sortOrderName = QString::fromLatin1(raw.sortOrderName);
        if (raw.end != raw.realHeaderSize)
            errors::damaged(tableName, QStringLiteral("l'intestazione finisce al byte %1 ma dichiara %2 byte")
                                           .arg(raw.end)
                                           .arg(raw.realHeaderSize));
    }

    if (codePageFor(h).isEmpty())
        errors::refused(
            tableName,
            QStringLiteral("la codifica dei caratteri (driver \"%1\", code page %2) non è disponibile")
                .arg(h.sortOrderName)
                .arg(h.dosCodePage));
    const auto codec = TextCodec::forHeader(h);
    for (std::size_t i = 0; i < h.fields.size(); ++i)
        h.fields[i].name = codec->decode(raw.fields[i].name);

    // Asked last, once the table is known to be one this program can read: all 32 bits must match.
    if (headerWord != 0) {
        h.passwordWord = headerWord;
        const std::optional<std::uint32_t> given = password(h, *codec);
        if (!given)
            errors::passwordProtected(tableName);
        if (*given != headerWord)
            errors::wrongPassword(tableName);
    }
    return h;
}

} // namespace sostavo::paradox

// Reads which table fields a secondary index covers.
//
// A secondary index file (.Xnn, .XGn) is itself a table, with the header of a .DB file. The
// bytes read here, little-endian:
//   off   size  meaning
//   0x02  u16   headerSize
//   0x04  u8    fileType: 3 or 6 non-maintained .Xnn/.XGn, 5 or 8 maintained .Xnn/.XGn
//   0x15  u8    indexFieldNumber: table field number of the first indexed field
//   0x21  u16   numFields of the index's records
//   0x23  u16   primaryKeyFields of the index: indexed fields + the table's key part (below)
//   0x25  u32   encryption1 (level 3.x: 0 = none; level 4+: FF00FF00, code in 0x5C)
//   0x39  u8    fileVersionID (03..0C)
//   0x51  u16   realHeaderSize: end of the used header (level 4+)
//   0x5C  u32   encryption2 (level 4+)
// Variable part from 0x78 (level 4+) or 0x58 (level 3.x):
//   numFields x (u8 type, u8 size)     the index record's fields
//   4 + numFields x 4 bytes            runtime pointers
//   79 bytes (261 for level 7)         table name slot
//   numFields x NUL-terminated string  field names (the indexed ones carry the table's names)
//   level 4+: numFields x u16          field numbers: the first m are table field numbers,
//                                      bit 15 set = descending
//   level 4+: NUL-terminated string    language driver name
//   .XGn only: NUL-terminated string   index name (up to realHeaderSize)
//
// An index record is: the m indexed fields, then the table's key fields and "Blk Num" for a keyed
// table, or "Tup No", "Blk Num", "Tup Offset" for an unkeyed one. So m = primaryKeyFields(index)
// - primaryKeyFields(table), or primaryKeyFields(index) - 2 without a key. Level 3.x headers have
// no field-number list: their indexes cover the single field named at 0x15.
//
// Every number is cross-checked (names, types and sizes against the table, the record's tail,
// byte 0x15); anything that does not add up leaves the coverage uncertain.
#include "data/paradox/IndexCoverage.h"

#include "data/paradox/ByteOrder.h"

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
constexpr unsigned DescendingBit = 0x8000u;

struct IndexField {
    int type = 0;
    int sizeByte = 0;
    QString name;
};

IndexCoverage uncertain(const QString& why)
{
    IndexCoverage coverage;
    coverage.doubt = why;
    return coverage;
}

bool sameField(const IndexField& indexField, const FieldDef& tableField)
{
    return indexField.type == static_cast<int>(tableField.type) &&
           indexField.sizeByte == tableField.sizeByte &&
           indexField.name.compare(tableField.name, Qt::CaseInsensitive) == 0;
}

} // namespace

IndexCoverage readIndexCoverage(QByteArrayView fileStart, std::int64_t fileSize, const TableHeader& table)
{
    const auto* p = reinterpret_cast<const unsigned char*>(fileStart.data());
    const std::int64_t readable = std::min<std::int64_t>(fileStart.size(), fileSize);
    if (readable < FixedHeaderEnd)
        return uncertain(QStringLiteral("il file è troppo corto"));

    const int fileType = p[0x04];
    if (fileType != 3 && fileType != 5 && fileType != 6 && fileType != 8)
        return uncertain(QStringLiteral("il file non è un indice secondario (tipo %1)").arg(fileType));
    const int version = p[0x39];
    if (version < 0x03 || version > 0x0C)
        return uncertain(QStringLiteral("formato non riconosciuto (versione %1)").arg(version));
    const bool levelFour = version >= 0x05;
    if (levelFour && readable < DataHeaderEnd)
        return uncertain(QStringLiteral("l'intestazione è troncata"));
    const std::uint32_t encryption1 = le32(p + 0x25);
    if ((!levelFour && encryption1 != 0) ||
        (levelFour &&
         ((encryption1 != 0 && encryption1 != LevelFourEncryptionMarker) || le32(p + 0x5C) != 0)))
        return uncertain(QStringLiteral("l'indice è protetto da password"));

    const int headerSize = le16(p + 0x02);
    const int numFields = le16(p + 0x21);
    const int indexKeyFields = le16(p + 0x23);
    const int tableFields = static_cast<int>(table.fields.size());
    const int tail = table.primaryKeyFields > 0 ? table.primaryKeyFields : 2;
    const int covered = indexKeyFields - tail;
    if (headerSize > fileSize)
        return uncertain(QStringLiteral("l'intestazione è più lunga del file"));
    // The record: the covered fields, the key part, one more field ("Blk Num" or "Tup Offset").
    if (covered < 1 || covered > tableFields || numFields != indexKeyFields + 1)
        return uncertain(
            QStringLiteral("il numero dei campi (%1, di cui %2 di chiave) non corrisponde alla tabella")
                .arg(numFields)
                .arg(indexKeyFields));
    if (!levelFour && covered != 1)
        return uncertain(QStringLiteral("un indice di livello 3 su più campi non è previsto"));

    const std::int64_t limit = std::min<std::int64_t>(readable, headerSize);
    std::int64_t pos = levelFour ? DataHeaderEnd : FixedHeaderEnd;
    const auto truncated = [] { return uncertain(QStringLiteral("l'intestazione è troncata")); };

    std::vector<IndexField> fields(static_cast<std::size_t>(numFields));
    if (pos + 2 * std::int64_t{numFields} > limit)
        return truncated();
    for (int i = 0; i < numFields; ++i) {
        fields[static_cast<std::size_t>(i)].type = p[pos + 2 * i];
        fields[static_cast<std::size_t>(i)].sizeByte = p[pos + 2 * i + 1];
    }
    pos += 2 * std::int64_t{numFields};
    pos += 4 + 4 * std::int64_t{numFields} + (version == 0x0C ? 261 : 79);
    if (pos > limit)
        return truncated();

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

    const auto codec = TextCodec::forHeader(table);
    for (IndexField& field : fields) {
        QByteArrayView raw;
        if (!takeString(raw))
            return truncated();
        field.name = codec->decode(raw);
    }

    std::vector<unsigned> numbers;
    QString indexName;
    if (levelFour) {
        if (pos + 2 * std::int64_t{numFields} > limit)
            return truncated();
        for (int i = 0; i < numFields; ++i)
            numbers.push_back(le16(p + pos + 2 * i));
        pos += 2 * std::int64_t{numFields};
        QByteArrayView raw;
        if (!takeString(raw)) // language driver
            return truncated();
        const int realHeaderSize = le16(p + 0x51);
        if (pos < realHeaderSize) {
            if (!takeString(raw))
                return truncated();
            indexName = codec->decode(raw);
        }
        if (pos != realHeaderSize)
            return uncertain(QStringLiteral("l'intestazione finisce al byte %1 ma ne dichiara %2")
                                 .arg(pos)
                                 .arg(realHeaderSize));
    } else {
        numbers.push_back(p[0x15]);
    }

    IndexCoverage coverage;
    coverage.indexName = indexName;
    for (int i = 0; i < covered; ++i) {
        const unsigned number = numbers[static_cast<std::size_t>(i)] & ~DescendingBit;
        if (number < 1 || number > static_cast<unsigned>(tableFields))
            return uncertain(QStringLiteral("il numero di campo %1 non esiste nella tabella").arg(number));
        const IndexField& indexField = fields[static_cast<std::size_t>(i)];
        const FieldDef& tableField = table.fields[number - 1];
        if (!sameField(indexField, tableField))
            return uncertain(
                QStringLiteral(
                    "il campo \"%1\" dell'indice non corrisponde al campo %2 (\"%3\") della tabella")
                    .arg(indexField.name)
                    .arg(number)
                    .arg(tableField.name));
        coverage.fields.push_back(static_cast<int>(number - 1));
    }
    if ((numbers.front() & ~DescendingBit) != p[0x15])
        return uncertain(QStringLiteral("il primo campo dell'indice non corrisponde al byte 0x15"));

    // The key part must be the table's key (or the three unkeyed tail fields), so that m above
    // really counts the indexed fields.
    for (int i = 0; i < table.primaryKeyFields; ++i) {
        if (!sameField(fields[static_cast<std::size_t>(covered + i)],
                       table.fields[static_cast<std::size_t>(i)]))
            return uncertain(QStringLiteral("la chiave dell'indice non corrisponde a quella della tabella"));
    }

    coverage.certain = true;
    return coverage;
}

} // namespace sostavo::paradox

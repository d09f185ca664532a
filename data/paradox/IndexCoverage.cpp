// Reads which table fields a secondary index covers, from the index's header as the header
// reader of HeaderParser.cpp reads it (the layout is described there).
//
// An index record is: the m indexed fields, then the table's key fields and "Blk Num" for a keyed
// table, or "Tup No", "Blk Num", "Tup Offset" for an unkeyed one. The index's primaryKeyFields
// counts the indexed fields and that key part, so m = primaryKeyFields(index) -
// primaryKeyFields(table), or primaryKeyFields(index) - 2 without a key. The first m field
// numbers are the table's field numbers of the indexed fields, and indexFieldNumber repeats the
// first one. Level 3.x headers have no field-number list: their indexes cover the single field
// named by indexFieldNumber.
//
// Every number is cross-checked (names, types and sizes against the table, the record's tail,
// indexFieldNumber); anything that does not add up leaves the coverage uncertain.
#include "data/paradox/IndexCoverage.h"

#include "data/paradox/RawHeader.h"

namespace sostavo::paradox
{

namespace
{

constexpr unsigned DescendingBit = 0x8000u;

IndexCoverage uncertain(const QString& why)
{
    IndexCoverage coverage;
    coverage.doubt = why;
    return coverage;
}

bool sameField(const RawField& indexField, const QString& indexFieldName, const FieldDef& tableField)
{
    return indexField.type == static_cast<int>(tableField.type) &&
           indexField.sizeByte == tableField.sizeByte &&
           indexFieldName.compare(tableField.name, Qt::CaseInsensitive) == 0;
}

} // namespace

IndexCoverage readIndexCoverage(QByteArrayView fileStart, std::int64_t fileSize, const TableHeader& table)
{
    const RawHeader index = readRawHeader(fileStart, fileSize);
    if (!index.reached(HeaderPart::FixedPart))
        return uncertain(QStringLiteral("il file è troppo corto"));
    if (!isSecondaryIndex(index.fileType))
        return uncertain(QStringLiteral("il file non è un indice secondario (tipo %1)").arg(index.fileType));
    if (index.fileVersion < 0x03 || index.fileVersion > 0x0C)
        return uncertain(QStringLiteral("formato non riconosciuto (versione %1)").arg(index.fileVersion));
    const auto truncated = [] { return uncertain(QStringLiteral("l'intestazione è troncata")); };
    if (!index.reached(HeaderPart::DataHeader))
        return truncated();
    if (index.passwordProtected())
        return uncertain(QStringLiteral("l'indice è protetto da password"));

    const int tableFields = static_cast<int>(table.fields.size());
    const int tail = table.primaryKeyFields > 0 ? table.primaryKeyFields : 2;
    const int covered = index.primaryKeyFields - tail;
    if (index.headerSize > fileSize)
        return uncertain(QStringLiteral("l'intestazione è più lunga del file"));
    // The record: the covered fields, the key part, one more field ("Blk Num" or "Tup Offset").
    if (covered < 1 || covered > tableFields || index.numFields != index.primaryKeyFields + 1)
        return uncertain(
            QStringLiteral("il numero dei campi (%1, di cui %2 di chiave) non corrisponde alla tabella")
                .arg(index.numFields)
                .arg(index.primaryKeyFields));
    if (!index.hasDataHeader && covered != 1)
        return uncertain(QStringLiteral("un indice di livello 3 su più campi non è previsto"));

    // The names are in the table's code page.
    const auto codec = TextCodec::forHeader(table);
    if (!index.reached(HeaderPart::Whole))
        return truncated();
    if (index.hasDataHeader && index.end != index.realHeaderSize)
        return uncertain(QStringLiteral("l'intestazione finisce al byte %1 ma ne dichiara %2")
                             .arg(index.end)
                             .arg(index.realHeaderSize));

    std::vector<QString> names;
    names.reserve(index.fields.size());
    for (const RawField& field : index.fields)
        names.push_back(codec->decode(field.name));
    const auto numberOf = [&](int i) {
        const unsigned number = index.hasDataHeader ? index.fields[static_cast<std::size_t>(i)].number
                                                    : static_cast<unsigned>(index.indexFieldNumber);
        return number & ~DescendingBit;
    };

    IndexCoverage coverage;
    coverage.indexName = codec->decode(index.indexName);
    for (int i = 0; i < covered; ++i) {
        const unsigned number = numberOf(i);
        if (number < 1 || number > static_cast<unsigned>(tableFields))
            return uncertain(QStringLiteral("il numero di campo %1 non esiste nella tabella").arg(number));
        const auto at = static_cast<std::size_t>(i);
        const FieldDef& tableField = table.fields[number - 1];
        if (!sameField(index.fields[at], names[at], tableField))
            return uncertain(
                QStringLiteral(
                    "il campo \"%1\" dell'indice non corrisponde al campo %2 (\"%3\") della tabella")
                    .arg(names[at])
                    .arg(number)
                    .arg(tableField.name));
        coverage.fields.push_back(static_cast<int>(number - 1));
    }
    if (numberOf(0) != static_cast<unsigned>(index.indexFieldNumber))
        return uncertain(QStringLiteral("il primo campo dell'indice non corrisponde al byte 0x15"));

    // The key part must be the table's key (or the three unkeyed tail fields), so that m above
    // really counts the indexed fields.
    for (int i = 0; i < table.primaryKeyFields; ++i) {
        const auto at = static_cast<std::size_t>(covered + i);
        if (!sameField(index.fields[at], names[at], table.fields[static_cast<std::size_t>(i)]))
            return uncertain(QStringLiteral("la chiave dell'indice non corrisponde a quella della tabella"));
    }

    coverage.certain = true;
    return coverage;
}

} // namespace sostavo::paradox

/*
 * Turns the raw bytes of a record into a key, a phrase for messages and a list of changed fields.
 * The key is decoded first, and both the phrase and the change record are built on it. No state is
 * kept between calls: the header gives each field's place in the buffers, and the codec its text.
 */
#include "data/paradox/RecordDiff.h"

#include <QStringList>

#include <cstring>

namespace sostavo::paradox
{

std::vector<std::pair<QString, FieldValue>> recordKey(const TableHeader& header, const unsigned char* record,
                                                      const TextCodec& codec, const QString& tableName)
{
    std::vector<std::pair<QString, FieldValue>> key;
    // The key fields are the first primaryKeyFields entries of header.fields, so the key keeps the
    // table's field order.
    for (int f = 0; f < header.primaryKeyFields; ++f) {
        const FieldDef& field = header.fields[static_cast<std::size_t>(f)];
        key.emplace_back(field.name, decodeField(field, record, codec, tableName));
    }
    return key;
}

QString describeRecord(const TableHeader& header, const unsigned char* record, std::int64_t position,
                       const TextCodec& codec, const QString& tableName)
{
    const auto key = recordKey(header, record, codec, tableName);
    if (key.empty())
        return QStringLiteral("n. %1").arg(position);
    QStringList parts;
    // A null key value is shown as empty quotes, so the field is still named.
    for (const auto& [name, value] : key)
        parts << QStringLiteral("%1 = \"%2\"").arg(name, value.isNull() ? QString() : value.toText());
    return QStringLiteral("con ") + parts.join(QStringLiteral(", "));
}

RecordChange recordChange(const TableHeader& header, const TextCodec& codec, const QString& tableName,
                          const QString& fileName, const unsigned char* before, const unsigned char* after,
                          std::int64_t position)
{
    RecordChange change;
    change.table = fileName;
    change.key = recordKey(header, before, codec, tableName);
    change.position = position;
    for (const FieldDef& field : header.fields) {
        // Raw bytes are compared, before any decoding: a field at offset 10 with width 4 compares
        // bytes 10 to 13. Blob fields are left out even when their bytes differ.
        if (field.isBlob() || std::memcmp(before + field.offset, after + field.offset,
                                          static_cast<std::size_t>(field.width)) == 0)
            continue;
        change.fields.push_back({field.name, decodeField(field, before, codec, tableName),
                                 decodeField(field, after, codec, tableName)});
    }
    return change;
}

} // namespace sostavo::paradox

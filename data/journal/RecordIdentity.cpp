#include "data/journal/RecordIdentity.h"

#include <algorithm>
#include <cstring>

namespace sostavo::journal
{

std::vector<KeyField> keyFieldsOf(const paradox::TableHeader& header)
{
    std::vector<KeyField> fields;
    for (int f = 0; f < header.primaryKeyFields && f < static_cast<int>(header.fields.size()); ++f) {
        const paradox::FieldDef& field = header.fields[static_cast<std::size_t>(f)];
        fields.push_back(KeyField{field.offset, field.width, field.type == paradox::FieldType::Alpha});
    }
    return fields;
}

int keyBytesOf(const std::vector<KeyField>& fields)
{
    int bytes = 0;
    for (const KeyField& field : fields)
        bytes = std::max(bytes, field.offset + field.width);
    return bytes;
}

void appendKeyIdentity(const std::vector<KeyField>& fields, const char* record, QByteArray& out)
{
    for (const KeyField& field : fields) {
        const char* value = record + field.offset;
        if (!field.text) {
            out.append(value, field.width);
            continue;
        }
        const char* end = std::find(value, value + field.width, '\0');
        out.append(value, end - value);
        if (end != value + field.width)
            out.append('\0');
    }
}

QByteArray keyOfRecord(const std::vector<KeyField>& fields, const char* record)
{
    QByteArray key(record, keyBytesOf(fields));
    for (const KeyField& field : fields) {
        if (!field.text)
            continue;
        char* value = key.data() + field.offset;
        std::fill(std::find(value, value + field.width, '\0'), value + field.width, '\0');
    }
    return key;
}

bool keyOfIdentity(const std::vector<KeyField>& fields, QByteArrayView identity, QByteArray& key)
{
    key = QByteArray(keyBytesOf(fields), '\0');
    qsizetype at = 0;
    for (const KeyField& field : fields) {
        const qsizetype left = identity.size() - at;
        qsizetype length = field.width;
        if (field.text) {
            const char* start = identity.data() + at;
            const char* end = std::find(start, start + std::min<qsizetype>(left, field.width), '\0');
            length = end - start;
            if (length < field.width && length == left)
                return false; // cut short: neither filling the field nor ended by a NUL
        } else if (left < length) {
            return false;
        }
        std::memcpy(key.data() + field.offset, identity.data() + at, static_cast<std::size_t>(length));
        at += length + (field.text && length < field.width ? 1 : 0);
    }
    return at == identity.size();
}

} // namespace sostavo::journal

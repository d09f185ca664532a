/*
 * Small lookups on field definitions: the type's letter, which the refusals of the parser, decoder
 * and encoder put in their messages, the test for .MB-backed types, and a field's position by
 * name.
 */
#include "data/paradox/Codec.h"

namespace sostavo::paradox
{

char typeLetter(FieldType type)
{
    switch (type) {
    case FieldType::Alpha:
        return 'A';
    case FieldType::Date:
        return 'D';
    case FieldType::Short:
        return 'S';
    case FieldType::Long:
        return 'I';
    case FieldType::Money:
        return '$';
    case FieldType::Number:
        return 'N';
    case FieldType::Logical:
        return 'L';
    case FieldType::Memo:
        return 'M';
    case FieldType::Blob:
        return 'B';
    case FieldType::FormattedMemo:
        return 'F';
    case FieldType::Ole:
        return 'O';
    case FieldType::Graphic:
        return 'G';
    case FieldType::Time:
        return 'T';
    case FieldType::Timestamp:
        return '@';
    case FieldType::AutoIncrement:
        return '+';
    case FieldType::Bcd:
        return '#';
    case FieldType::Bytes:
        return 'Y';
    }
    // Reached by a value that is no listed enumerator; parseHeader refuses unknown type codes
    // before casting them.
    return '?';
}

// encodeFieldInto refuses a field on true, before it touches the output bytes.
bool FieldDef::isBlob() const
{
    switch (type) {
    case FieldType::Memo:
    case FieldType::Blob:
    case FieldType::FormattedMemo:
    case FieldType::Ole:
    case FieldType::Graphic:
        return true;
    default:
        return false;
    }
}

int TableHeader::fieldIndex(const QString& name) const
{
    // Ignores case; if two names differ just in case, the lower index wins.
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    // No such field: check for -1 before indexing fields.
    return -1;
}

} // namespace sostavo::paradox

// Field bytes -> FieldValue. The encodings, field by field (big-endian, see ByteOrder.h):
//   type  bytes  encoding                                         blank
//   A     fSize  text in the table's code page, NUL padded         first byte 00
//   S     2      sign-flipped int16                                00 00
//   I, +  4      sign-flipped int32                                all 00
//   D     4      sign-flipped int32: day, 1 Jan of year 1 = day 1  all 00
//   T     4      sign-flipped int32: milliseconds since midnight   all 00
//   N, $  8      sign-flipped double ($ is rounded only on screen) all 00
//   @     8      sign-flipped double: day * 86400000 + ms of day   all 00
//   L     1      80 false, 81 true                                 00
//   #     17     BCD, see Bcd.h                                    bits 6 and 7 of byte 0 clear
//   Y     fSize  raw bytes                                         all 00
//   M B F O G    leader + 10-byte .MB descriptor: never decoded
#include "data/paradox/Codec.h"

#include "data/paradox/Bcd.h"
#include "data/paradox/ByteOrder.h"
#include "data/paradox/CodecErrors.h"

namespace sostavo::paradox
{

FieldValue decodeField(const FieldDef& field, const unsigned char* record, const TextCodec& codec,
                       const QString& tableName)
{
    const unsigned char* p = record + field.offset;
    switch (field.type) {
    case FieldType::Alpha: {
        int length = 0;
        while (length < field.width && p[length] != 0)
            ++length;
        if (length == 0)
            return FieldValue::null();
        return FieldValue::text(codec.decode(QByteArrayView(p, length)));
    }
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoIncrement:
        if (bytes::allZero(p, field.width))
            return FieldValue::null();
        return FieldValue::integer(bytes::decodeFlippedInt(p, field.width));
    case FieldType::Date:
        if (bytes::allZero(p, 4))
            return FieldValue::null();
        return FieldValue::date(DateValue{bytes::decodeFlippedInt(p, 4)});
    case FieldType::Time:
        if (bytes::allZero(p, 4))
            return FieldValue::null();
        return FieldValue::time(TimeValue{bytes::decodeFlippedInt(p, 4)});
    case FieldType::Money:
    case FieldType::Number:
        if (bytes::allZero(p, 8))
            return FieldValue::null();
        return FieldValue::floating(bytes::decodeFlippedDouble(p));
    case FieldType::Timestamp:
        if (bytes::allZero(p, 8))
            return FieldValue::null();
        return FieldValue::timestamp(TimestampValue{bytes::decodeFlippedDouble(p)});
    case FieldType::Logical:
        if (p[0] == 0)
            return FieldValue::null();
        return FieldValue::logical(p[0] != 0x80);
    case FieldType::Bytes:
        if (bytes::allZero(p, field.width))
            return FieldValue::null();
        return FieldValue::bytes(QByteArray(reinterpret_cast<const char*>(p), field.width));
    case FieldType::Bcd: {
        const bcd::Decoded d = bcd::decode(p, field.sizeByte);
        switch (d.status) {
        case bcd::Status::Blank:
            return FieldValue::null();
        case bcd::Status::Ok:
            return FieldValue::currency(d.value);
        case bcd::Status::BadDigit:
            errors::badValue(tableName, field.name, QStringLiteral("il valore decimale (BCD) è danneggiato"));
        case bcd::Status::OutOfRange:
            errors::badValue(tableName, field.name,
                             QStringLiteral("il valore decimale (BCD) è troppo grande per essere letto"));
        }
        break;
    }
    case FieldType::Memo:
    case FieldType::Blob:
    case FieldType::FormattedMemo:
    case FieldType::Ole:
    case FieldType::Graphic:
        break;
    }
    errors::badValue(tableName, field.name,
                     QStringLiteral("i campi di tipo %1 (memo, immagini, dati binari) non vengono letti")
                         .arg(QLatin1Char(typeLetter(field.type))));
}

} // namespace sostavo::paradox

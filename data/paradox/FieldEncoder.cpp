// FieldValue -> field bytes (the encodings are listed in FieldDecoder.cpp).
// A value is first converted to the field's kind by the FieldValue rules: Float for N and $,
// Currency for #, Text for A, a whole number for S and I, its own kind for D, T, @, L, Y.
// Nothing is ever approximated silently beyond what those rules say: a value that does not fit
// is refused with a StoreError.
#include "data/paradox/Codec.h"

#include "data/Errors.h"
#include "data/paradox/Bcd.h"
#include "data/paradox/ByteOrder.h"
#include "data/paradox/CodecErrors.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

namespace sostavo::paradox
{

namespace
{

constexpr int MillisecondsPerDay = 86'400'000;

[[noreturn]] void cannotConvert(const FieldValue& value, FieldValue::Kind target)
{
    throw ConversionError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                              .arg(FieldValue::kindName(value.kind()), FieldValue::kindName(target)));
}

QString describe(const FieldValue& value)
{
    switch (value.kind()) {
    case FieldValue::Kind::Integer:
        return QString::number(value.asInteger());
    case FieldValue::Kind::Float:
        return QString::number(value.asFloat(), 'g', 17);
    case FieldValue::Kind::Currency: {
        const std::int64_t c = value.asCurrency().count();
        const std::uint64_t m =
            c < 0 ? static_cast<std::uint64_t>(-(c + 1)) + 1 : static_cast<std::uint64_t>(c);
        return QStringLiteral("%1%2.%3")
            .arg(c < 0 ? QStringLiteral("-") : QString())
            .arg(m / 10000)
            .arg(m % 10000, 4, 10, QLatin1Char('0'));
    }
    case FieldValue::Kind::Text:
        return QLatin1Char('"') + value.asText() + QLatin1Char('"');
    default:
        return FieldValue::kindName(value.kind());
    }
}

// The value as a whole number for an S or I field; nullopt when it has a fraction.
std::optional<std::int64_t> wholeNumber(const FieldValue& value)
{
    double d = 0;
    switch (value.kind()) {
    case FieldValue::Kind::Integer:
        return value.asInteger();
    case FieldValue::Kind::Currency: {
        const std::int64_t c = value.asCurrency().count();
        if (c % Currency::Scale != 0)
            return std::nullopt;
        return c / Currency::Scale;
    }
    case FieldValue::Kind::Float:
    case FieldValue::Kind::Text:
        d = value.toFloat();
        break;
    default:
        cannotConvert(value, FieldValue::Kind::Integer);
    }
    if (!std::isfinite(d) || std::trunc(d) != d)
        return std::nullopt;
    // beyond every field's range anyway; keeps the conversion below defined
    if (std::fabs(d) > 4e18)
        return d > 0 ? INT64_MAX : -INT64_MAX;
    return static_cast<std::int64_t>(d);
}

void encodeInteger(const FieldDef& field, const FieldValue& value, const QString& tableName,
                   unsigned char* out)
{
    const bool isShort = field.type == FieldType::Short;
    const std::int64_t limit = isShort ? 32767 : 2147483647;
    const auto whole = wholeNumber(value);
    if (!whole)
        errors::badValue(tableName, field.name,
                         QStringLiteral("il valore %1 non è un numero intero").arg(describe(value)));
    // -32768 and -2147483648 would encode as all zeros, which reads as blank
    if (*whole < -limit || *whole > limit)
        errors::badValue(tableName, field.name,
                         QStringLiteral("il valore %1 è fuori dall'intervallo da %2 a %3")
                             .arg(describe(value))
                             .arg(-limit)
                             .arg(limit));
    bytes::encodeFlippedInt(static_cast<std::int32_t>(*whole), out, field.width);
}

void encodeDouble(const FieldDef& field, double d, const QString& tableName, unsigned char* out)
{
    if (!std::isfinite(d))
        errors::badValue(tableName, field.name, QStringLiteral("il valore non è un numero finito"));
    if (d == 0.0)
        d = 0.0; // -0.0 would be stored as 7F FF .. FF
    bytes::encodeFlippedDouble(d, out);
}

// Pure ASCII text without NUL (nearly every code a run writes or searches): every code page we
// accept is ASCII in its lower half, so each character is its own byte and a cut at the width
// falls between characters, exactly as the general path below would encode and cut it. Answers
// false, writing nothing, for any other text.
bool encodeAsciiAlpha(const FieldDef& field, const QString& text, unsigned char* out)
{
    const QChar* chars = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (chars[i].unicode() == 0 || chars[i].unicode() >= 0x80)
            return false;
    }
    const qsizetype kept = std::min<qsizetype>(size, field.width);
    for (qsizetype i = 0; i < kept; ++i)
        out[i] = static_cast<unsigned char>(chars[i].unicode());
    return true;
}

void encodeAlpha(const FieldDef& field, const FieldValue& value, const TextCodec& codec,
                 const QString& tableName, unsigned char* out)
{
    const QString text = value.toText();
    if (encodeAsciiAlpha(field, text, out))
        return;
    if (text.contains(QChar(0)))
        errors::badValue(tableName, field.name, QStringLiteral("il testo contiene un carattere nullo"));
    QByteArray encoded;
    if (!codec.encode(text, encoded) || encoded.size() > field.width) {
        // Cut at a character boundary: characters past the width are dropped unexamined, the
        // ones kept must all exist in the table's code page.
        encoded.clear();
        QByteArray one;
        for (qsizetype i = 0; i < text.size() && encoded.size() < field.width;) {
            const qsizetype n =
                (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
            const QString character = text.mid(i, n);
            if (!codec.encode(character, one))
                errors::badValue(
                    tableName, field.name,
                    QStringLiteral("il carattere \"%1\" non esiste nella codifica %2 della tabella")
                        .arg(character, codec.name()));
            if (encoded.size() + one.size() > field.width)
                break;
            encoded += one;
            i += n;
        }
    }
    std::memcpy(out, encoded.constData(), static_cast<std::size_t>(encoded.size()));
}

} // namespace

QByteArray encodeField(const FieldDef& field, const FieldValue& value, const TextCodec& codec,
                       const QString& tableName)
{
    QByteArray result(field.width, '\0');
    encodeFieldInto(field, value, codec, tableName, reinterpret_cast<unsigned char*>(result.data()));
    return result;
}

void encodeFieldInto(const FieldDef& field, const FieldValue& value, const TextCodec& codec,
                     const QString& tableName, unsigned char* out)
{
    if (field.isBlob())
        errors::badValue(
            tableName, field.name,
            QStringLiteral("i campi di tipo %1 (memo, immagini, dati binari) non vengono scritti")
                .arg(QLatin1Char(typeLetter(field.type))));
    if (field.type == FieldType::AutoIncrement)
        errors::badValue(tableName, field.name,
                         QStringLiteral("i campi contatore sono assegnati da Paradox e non vengono scritti"));

    std::memset(out, 0, static_cast<std::size_t>(std::max(field.width, 0)));
    if (value.isNull()) {
        // BDE writes a blank BCD as the decimals byte followed by zeros; any reader that tests
        // bits 6 and 7 sees it as blank
        if (field.type == FieldType::Bcd)
            out[0] = static_cast<unsigned char>(field.sizeByte);
        return;
    }

    switch (field.type) {
    case FieldType::Alpha:
        encodeAlpha(field, value, codec, tableName, out);
        break;
    case FieldType::Short:
    case FieldType::Long:
        encodeInteger(field, value, tableName, out);
        break;
    case FieldType::Money:
    case FieldType::Number:
        encodeDouble(field, value.toFloat(), tableName, out);
        break;
    case FieldType::Bcd:
        if (!bcd::encode(value.toCurrency(), field.sizeByte, out))
            errors::badValue(tableName, field.name,
                             QStringLiteral("il valore %1 ha più delle %2 cifre intere ammesse")
                                 .arg(describe(value))
                                 .arg(bcd::Digits - field.sizeByte));
        break;
    case FieldType::Date: {
        if (value.kind() != FieldValue::Kind::Date)
            cannotConvert(value, FieldValue::Kind::Date);
        const std::int32_t day = value.asDate().day;
        if (day == INT32_MIN)
            errors::badValue(tableName, field.name, QStringLiteral("data fuori dall'intervallo ammesso"));
        bytes::encodeFlippedInt(day, out, 4);
        break;
    }
    case FieldType::Time: {
        if (value.kind() != FieldValue::Kind::Time)
            cannotConvert(value, FieldValue::Kind::Time);
        const std::int32_t ms = value.asTime().msecs;
        if (ms < 0 || ms >= MillisecondsPerDay)
            errors::badValue(tableName, field.name, QStringLiteral("ora fuori dall'intervallo 00:00-24:00"));
        bytes::encodeFlippedInt(ms, out, 4);
        break;
    }
    case FieldType::Timestamp:
        if (value.kind() != FieldValue::Kind::Timestamp)
            cannotConvert(value, FieldValue::Kind::Timestamp);
        encodeDouble(field, value.asTimestamp().msecs, tableName, out);
        break;
    case FieldType::Logical:
        if (value.kind() != FieldValue::Kind::Logical)
            cannotConvert(value, FieldValue::Kind::Logical);
        out[0] = value.asLogical() ? 0x81 : 0x80;
        break;
    case FieldType::Bytes: {
        if (value.kind() != FieldValue::Kind::Bytes)
            cannotConvert(value, FieldValue::Kind::Bytes);
        const QByteArray& b = value.asBytes();
        if (b.size() > field.width)
            errors::badValue(
                tableName, field.name,
                QStringLiteral("%1 byte non stanno in un campo di %2 byte").arg(b.size()).arg(field.width));
        std::memcpy(out, b.constData(), static_cast<std::size_t>(b.size()));
        break;
    }
    case FieldType::AutoIncrement:
    case FieldType::Memo:
    case FieldType::Blob:
    case FieldType::FormattedMemo:
    case FieldType::Ole:
    case FieldType::Graphic:
        break; // refused above
    }
}

} // namespace sostavo::paradox

namespace sostavo::paradox
{

FieldValue storedFieldValue(const FieldDef& field, const FieldValue& value, const TextCodec& codec,
                            const QString& tableName)
{
    if ((field.type == FieldType::Number || field.type == FieldType::Money) && !value.isNull()) {
        const double d = value.toFloat();
        if (std::isfinite(d))
            return FieldValue::floating(d == 0.0 ? 0.0 : d);
    }
    if (field.width < 0 || field.width > 255) {
        const QByteArray bytes = encodeField(field, value, codec, tableName);
        FieldDef alone = field;
        alone.offset = 0;
        return decodeField(alone, reinterpret_cast<const unsigned char*>(bytes.constData()), codec,
                           tableName);
    }
    unsigned char bytes[256];
    encodeFieldInto(field, value, codec, tableName, bytes);
    FieldDef alone = field;
    alone.offset = 0;
    return decodeField(alone, bytes, codec, tableName);
}

} // namespace sostavo::paradox

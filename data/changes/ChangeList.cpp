#include "data/changes/ChangeList.h"

#include <QDate>
#include <QTime>

#include <charconv>
#include <cmath>

namespace sostavo
{

namespace
{

constexpr std::int64_t MsecsPerDay = 86400000;

// The shortest plain decimal that reads back as the same double (no exponent, no locale).
QString plainDouble(double value)
{
    // The longest fixed text of a double (the smallest subnormal) needs about 330 characters.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString plainCount(std::int64_t count)
{
    const bool negative = count < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
    QString text = QString::number(magnitude / Currency::Scale);
    std::uint64_t fraction = magnitude % Currency::Scale;
    if (fraction != 0) {
        int digits = 4;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        text += u'.' + QString::number(fraction).rightJustified(digits, u'0');
    }
    return negative ? u'-' + text : text;
}

QString dateText(std::int64_t day)
{
    return QDate(1, 1, 1).addDays(day - 1).toString(Qt::ISODate);
}

QString timeText(std::int64_t msecs)
{
    if (msecs < 0 || msecs >= MsecsPerDay)
        return QString::number(msecs);
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)).toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString timestampText(double msecs)
{
    // Beyond ±1e17 ms (3 million years) the value is junk: written as the number it is.
    if (!std::isfinite(msecs) || std::fabs(msecs) > 1e17)
        return plainDouble(msecs);
    const auto whole = static_cast<std::int64_t>(std::floor(msecs));
    std::int64_t day = whole / MsecsPerDay;
    std::int64_t rest = whole % MsecsPerDay;
    if (rest < 0) {
        rest += MsecsPerDay;
        --day;
    }
    return dateText(day) + u' ' + timeText(rest);
}

void appendEscaped(QByteArray& out, const QString& text)
{
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

} // namespace

QByteArray changeListHeader()
{
    return QByteArrayLiteral("Tabella\tChiave\tCampo\tValore precedente\tValore nuovo\n");
}

QString plainValueText(const FieldValue& value)
{
    using Kind = FieldValue::Kind;
    switch (value.kind()) {
    case Kind::Null:
        return QString();
    case Kind::Text:
        return value.asText();
    case Kind::Integer:
        return QString::number(value.asInteger());
    case Kind::Float:
        return plainDouble(value.asFloat());
    case Kind::Currency:
        return plainCount(value.asCurrency().count());
    case Kind::Date:
        return dateText(value.asDate().day);
    case Kind::Time:
        return timeText(value.asTime().msecs);
    case Kind::Timestamp:
        return timestampText(value.asTimestamp().msecs);
    case Kind::Logical:
        return value.asLogical() ? QStringLiteral("1") : QStringLiteral("0");
    case Kind::Bytes:
        return QString::fromLatin1(value.asBytes().toHex());
    }
    return QString();
}

void appendChangeLines(QByteArray& out, const RecordChange& change)
{
    QString key;
    for (const auto& [field, value] : change.key) {
        if (!key.isEmpty())
            key += u';';
        key += field + u'=' + plainValueText(value);
    }
    if (change.key.empty())
        key = QStringLiteral("n. %1").arg(change.position);

    for (const FieldChange& field : change.fields) {
        appendEscaped(out, change.table);
        out += '\t';
        appendEscaped(out, key);
        out += '\t';
        appendEscaped(out, field.field);
        out += '\t';
        appendEscaped(out, plainValueText(field.before));
        out += '\t';
        appendEscaped(out, plainValueText(field.after));
        out += '\n';
    }
}

void appendNoteLine(QByteArray& out, const QStringList& columns)
{
    out += '#';
    for (const QString& column : columns) {
        out += '\t';
        appendEscaped(out, column);
    }
    out += '\n';
}

} // namespace sostavo

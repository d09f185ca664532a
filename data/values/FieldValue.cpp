/*
 * Converts, compares and computes with field values, where the stored kind of the value picks the
 * rule at every step. Text is turned into numbers by the numbertext functions using one
 * process-wide locale, which also shapes the text made from values. Equality and division build on
 * the conversions, so a value that cannot be converted surfaces from them as a ConversionError.
 * Amounts computed in Extended all pass through one rounding and range check before they become
 * Currency counts, and that check raises ArithmeticError.
 */
#include "data/values/FieldValue.h"

#include "data/Errors.h"
#include "data/values/NumberText.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <cmath>
#include <limits>

namespace sostavo
{

namespace
{

const QString DivisionByZero = QStringLiteral("Floating point division by zero");
const QString InvalidOperation = QStringLiteral("Invalid floating point operation");

constexpr Extended CountScale = Currency::Scale; // 10000, exact
// The counts a Currency can hold are the integers in [−2^63, 2^63).
constexpr Extended CountLowest = -0x1p63L;
// Exclusive, because 2^63 is one past the largest std::int64_t. Both bounds are powers of two and
// so exact in Extended.
constexpr Extended CountBeyond = 0x1p63L;

// The locale is created on the first call, so its use does not depend on the order in which static
// objects are initialised. Returning a reference lets setNumberLocale replace it in place.
QLocale& localeSlot()
{
    static QLocale locale = QLocale::system();
    return locale;
}

ConversionError conversionError(FieldValue::Kind from, const QString& to)
{
    return ConversionError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                               .arg(FieldValue::kindName(from), to));
}

// An extended result rounded to a whole count, ties to even. The range is checked before any
// conversion to an integer type (NaN fails the check too).
std::int64_t countFromExtended(Extended value)
{
    // Rounding comes before the range check so that the check judges the value that will be
    // stored: 2.5 becomes 2 and 3.5 becomes 4.
    const Extended rounded = nearestEven(value);
    if (!(rounded >= CountLowest && rounded < CountBeyond))
        throw ArithmeticError(InvalidOperation);
    return static_cast<std::int64_t>(rounded);
}

// Null falls under the default, but valuesEqual has settled nulls before it asks.
bool isUncomparedKind(FieldValue::Kind kind)
{
    switch (kind) {
    case FieldValue::Kind::Date:
    case FieldValue::Kind::Time:
    case FieldValue::Kind::Timestamp:
    case FieldValue::Kind::Logical:
    case FieldValue::Kind::Bytes:
        return true;
    default:
        return false;
    }
}

// Day 1 of the stored day numbers is 1 January of year 1, Julian day 1 721 426.
QDate dateOfDay(std::int64_t day)
{
    return QDate::fromJulianDay(day + 1721425);
}

// Out-of-range input gives a null QTime, which callers detect with isValid. The check precedes the
// cast, so the value always fits an int.
QTime timeOfMsecs(std::int64_t msecs)
{
    if (msecs < 0 || msecs >= 86'400'000)
        return QTime();
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs));
}

} // namespace

void setNumberLocale(const QLocale& locale)
{
    localeSlot() = locale;
}

const QLocale& numberLocale()
{
    return localeSlot();
}

// These names appear in error messages and differ from some enumerators: Text is "String", Float
// is "Double", Logical is "Boolean".
QString FieldValue::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Null:
        return QStringLiteral("Null");
    case Kind::Text:
        return QStringLiteral("String");
    case Kind::Integer:
        return QStringLiteral("Integer");
    case Kind::Float:
        return QStringLiteral("Double");
    case Kind::Currency:
        return QStringLiteral("Currency");
    case Kind::Date:
        return QStringLiteral("Date");
    case Kind::Time:
        return QStringLiteral("Time");
    case Kind::Timestamp:
        return QStringLiteral("Timestamp");
    case Kind::Logical:
        return QStringLiteral("Boolean");
    case Kind::Bytes:
        return QStringLiteral("Bytes");
    }
    return QStringLiteral("Unknown");
}

Currency FieldValue::toCurrency() const
{
    switch (kind()) {
    case Kind::Currency:
        return asCurrency();
    case Kind::Integer: {
        // Exactly times 10000; an integer too large for that is out of the count range.
        const std::int64_t i = asInteger();
        // The limit is 922337203685477, whose product 9223372036854770000 still fits; testing
        // before multiplying keeps signed overflow from happening.
        constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / Currency::Scale;
        if (i > limit || i < -limit)
            throw ArithmeticError(InvalidOperation);
        return Currency::fromCount(i * Currency::Scale);
    }
    // For example 0.03125, exact in binary, gives 312.5 and the tie goes to the count 312. NaN and
    // infinities end in ArithmeticError.
    case Kind::Float:
        // A double times 10000 needs at most 53 + 10 significant bits, so the extended product
        // is exact and the rounding to a count is the only one: nearest, ties to even.
        return Currency::fromCount(countFromExtended(static_cast<Extended>(asFloat()) * CountScale));
    case Kind::Text: {
        // Read exactly from the decimal digits: "83,33" is the count 833300, never 833299.
        const auto number = numbertext::readNumber(asText(), numberLocale());
        if (!number)
            throw conversionError(kind(), QStringLiteral("Currency"));
        const auto count = numbertext::toTenThousandths(*number);
        // A readable number outside the count range is a ConversionError here, whereas an Integer
        // or Float that is too large throws ArithmeticError.
        if (!count)
            throw conversionError(kind(), QStringLiteral("Currency"));
        return Currency::fromCount(*count);
    }
    default:
        throw conversionError(kind(), QStringLiteral("Currency"));
    }
}

double FieldValue::toFloat() const
{
    switch (kind()) {
    case Kind::Float:
        return asFloat();
    case Kind::Integer:
        return static_cast<double>(asInteger());
    case Kind::Currency: {
        const std::int64_t count = asCurrency().count();
        // Below 2^53 the count is an exact double and one IEEE division rounds correctly; beyond,
        // the decimal text is read back, which rounds correctly as well.
        constexpr std::int64_t exactLimit = std::int64_t(1) << 53;
        if (count > -exactLimit && count < exactLimit)
            return static_cast<double>(count) / 10000.0;
        numbertext::DecimalNumber number;
        number.negative = count < 0;
        // Negated in unsigned arithmetic because the most negative count has no positive
        // std::int64_t counterpart.
        const std::uint64_t magnitude = number.negative ? std::uint64_t(0) - static_cast<std::uint64_t>(count)
                                                        : static_cast<std::uint64_t>(count);
        number.digits = QByteArray::number(static_cast<qulonglong>(magnitude));
        number.exponent = -4;
        // There is always a value to dereference: at most 19 digits with exponent -4 stay far
        // inside the range of a double.
        return *numbertext::toDouble(number);
    }
    case Kind::Text: {
        const auto number = numbertext::readNumber(asText(), numberLocale());
        if (!number)
            throw conversionError(kind(), QStringLiteral("Double"));
        const auto value = numbertext::toDouble(*number);
        // Fails for numbers beyond the range of a double, such as "1e400"; one too small, such as
        // "1e-500", reads as zero instead.
        if (!value)
            throw conversionError(kind(), QStringLiteral("Double"));
        return *value;
    }
    default:
        throw conversionError(kind(), QStringLiteral("Double"));
    }
}

// A case that breaks out of the switch has no text form and reaches the throw at the end, so an
// invalid date or time is reported like Null or Bytes.
QString FieldValue::toText() const
{
    const QLocale& locale = numberLocale();
    switch (kind()) {
    case Kind::Text:
        return asText();
    case Kind::Integer:
        return QString::number(asInteger());
    case Kind::Float:
        return numbertext::formatDouble(asFloat(), locale);
    case Kind::Currency:
        return numbertext::formatTenThousandths(asCurrency().count(), locale);
    case Kind::Logical:
        return asLogical() ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Date: {
        const QDate date = dateOfDay(asDate().day);
        if (!date.isValid())
            break;
        return locale.toString(date, QLocale::ShortFormat);
    }
    case Kind::Time: {
        const QTime time = timeOfMsecs(asTime().msecs);
        if (!time.isValid())
            break;
        return locale.toString(time, QStringLiteral("HH:mm:ss"));
    }
    case Kind::Timestamp: {
        const double msecs = asTimestamp().msecs;
        // Checked before any conversion to an integer: a damaged value must not be UB.
        if (!(msecs >= 0 && msecs < 9.0e18))
            break;
        const auto whole = static_cast<std::int64_t>(msecs);
        // Quotient and remainder separate day and time: 90000000 is day 1 and 3600000 ms, which is
        // 01:00:00 on 1 January of year 1.
        const QDate date = dateOfDay(whole / 86'400'000);
        const QTime time = timeOfMsecs(whole % 86'400'000);
        if (!date.isValid() || !time.isValid())
            break;
        return locale.toString(date, QLocale::ShortFormat) + QLatin1Char(' ') +
               locale.toString(time, QStringLiteral("HH:mm:ss"));
    }
    case Kind::Null:
    case Kind::Bytes:
        break;
    }
    throw conversionError(kind(), QStringLiteral("String"));
}

// The order of the tests matters: nulls first, so that comparing with Null never throws, then the
// kinds that are not converted, then Currency ahead of the other numbers and text.
bool valuesEqual(const FieldValue& a, const FieldValue& b)
{
    using Kind = FieldValue::Kind;
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();

    const Kind ka = a.kind();
    const Kind kb = b.kind();
    if (isUncomparedKind(ka) || isUncomparedKind(kb)) {
        if (ka == kb)
            return a == b;
        // The error names the unconverted kind as the source whichever side it is on; if both are
        // such kinds, it is that of a.
        if (isUncomparedKind(ka))
            throw conversionError(ka, FieldValue::kindName(kb));
        throw conversionError(kb, FieldValue::kindName(ka));
    }

    // Both sides are compared as counts, so a Float 1.00004 equals a Currency of 1: it rounds to
    // the count 10000.
    if (ka == Kind::Currency || kb == Kind::Currency)
        return a.toCurrency() == b.toCurrency();
    if (ka == Kind::Text && kb == Kind::Text)
        return a.asText() == b.asText();
    // Compared as integers because large neighbours can become the same double.
    if (ka == Kind::Integer && kb == Kind::Integer)
        return a.asInteger() == b.asInteger();
    // Text with a number, Integer with Float, Float with Float.
    return a.toFloat() == b.toFloat();
}

// An Integer or Float times the count of c is already a count: 3 × 12.5 is 3 × 125000 = 375000.
// Text is not parsed here but rejected, as is Null.
FieldValue multiply(const FieldValue& v, Currency c)
{
    const auto factor = static_cast<Extended>(c.count());
    switch (v.kind()) {
    case FieldValue::Kind::Integer:
        return FieldValue::currency(
            Currency::fromCount(countFromExtended(static_cast<Extended>(v.asInteger()) * factor)));
    case FieldValue::Kind::Float:
        return FieldValue::currency(
            Currency::fromCount(countFromExtended(static_cast<Extended>(v.asFloat()) * factor)));
    case FieldValue::Kind::Currency: {
        // Two counts multiplied carry the scale twice, so one is divided out: 2.5 × 1.5 is 25000 ×
        // 15000 / 10000 = 37500, or 3.75. Extended holds products beyond the 64-bit integer range.
        const Extended product = static_cast<Extended>(v.asCurrency().count()) * factor;
        return FieldValue::currency(Currency::fromCount(countFromExtended(product / CountScale)));
    }
    default:
        throw conversionError(v.kind(), QStringLiteral("Double"));
    }
}

FieldValue divide(const FieldValue& v, Currency c)
{
    switch (v.kind()) {
    case FieldValue::Kind::Integer:
    case FieldValue::Kind::Float:
    case FieldValue::Kind::Currency:
        break;
    default:
        throw conversionError(v.kind(), QStringLiteral("Double"));
    }
    // An Integer or Float dividend is first rounded to four decimals, as the Currency it becomes.
    const std::int64_t dividend = v.toCurrency().count();
    // Tested after the dividend is rounded, so a Float of 0.00004 counts as zero and gives the
    // invalid-operation error rather than division by zero.
    if (c.count() == 0)
        throw ArithmeticError(dividend == 0 ? InvalidOperation : DivisionByZero);
    // The scales cancel, leaving the plain ratio: 10 ÷ 4 is 100000 / 40000 = 2.5. A Currency
    // dividend needs the scale put back, giving 25000; other kinds return the ratio as a Float.
    const Extended quotient = static_cast<Extended>(dividend) / static_cast<Extended>(c.count());
    if (v.kind() == FieldValue::Kind::Currency)
        return FieldValue::currency(Currency::fromCount(countFromExtended(quotient * CountScale)));
    return FieldValue::floating(static_cast<double>(quotient));
}

} // namespace sostavo

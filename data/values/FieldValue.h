#pragma once
// The value of one field as read from or written to a table, with the conversion, equality and
// arithmetic rules that the code replacement and the price recomputation rely on.
#include "data/values/Currency.h"
#include "data/values/Extended.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <variant>

class QLocale;

namespace sostavo
{

// Kinds the program never compares or computes with, kept so that a read value is faithful.
struct DateValue { // days since 1 January of year 1 (that day is 1), proleptic Gregorian
    std::int32_t day = 0;
    friend bool operator==(const DateValue&, const DateValue&) = default;
};
struct TimeValue { // milliseconds since midnight
    std::int32_t msecs = 0;
    friend bool operator==(const TimeValue&, const TimeValue&) = default;
};
struct TimestampValue { // day number (as DateValue) * 86 400 000 + milliseconds of the day
    double msecs = 0;
    friend bool operator==(const TimestampValue&, const TimestampValue&) = default;
};
struct LogicalValue {
    bool value = false;
    friend bool operator==(const LogicalValue&, const LogicalValue&) = default;
};
struct BytesValue { // Y fields: raw bytes
    QByteArray bytes;
    friend bool operator==(const BytesValue&, const BytesValue&) = default;
};

class FieldValue
{
  public:
    enum class Kind { Null, Text, Integer, Float, Currency, Date, Time, Timestamp, Logical, Bytes };

    FieldValue() = default; // Null
    static FieldValue null() { return {}; }
    static FieldValue text(const QString& t) { return FieldValue(t); }
    static FieldValue integer(std::int64_t i) { return FieldValue(i); }
    static FieldValue floating(double d) { return FieldValue(d); }
    static FieldValue currency(Currency c) { return FieldValue(c); }
    static FieldValue date(DateValue d) { return FieldValue(d); }
    static FieldValue time(TimeValue t) { return FieldValue(t); }
    static FieldValue timestamp(TimestampValue t) { return FieldValue(t); }
    static FieldValue logical(bool b) { return FieldValue(LogicalValue{b}); }
    static FieldValue bytes(const QByteArray& b) { return FieldValue(BytesValue{b}); }

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    // An integer, a floating-point number or a Currency.
    bool isNumber() const
    {
        return kind() == Kind::Integer || kind() == Kind::Float || kind() == Kind::Currency;
    }

    // Direct access; call only for the matching kind.
    const QString& asText() const { return std::get<QString>(m_value); }
    std::int64_t asInteger() const { return std::get<std::int64_t>(m_value); }
    double asFloat() const { return std::get<double>(m_value); }
    Currency asCurrency() const { return std::get<Currency>(m_value); }
    DateValue asDate() const { return std::get<DateValue>(m_value); }
    TimeValue asTime() const { return std::get<TimeValue>(m_value); }
    TimestampValue asTimestamp() const { return std::get<TimestampValue>(m_value); }
    bool asLogical() const { return std::get<LogicalValue>(m_value).value; }
    const QByteArray& asBytes() const { return std::get<BytesValue>(m_value).bytes; }

    // Conversions; each throws ConversionError
    // "Could not convert variant of type (<kind>) into type (<target>)" where it has no result.
    Currency toCurrency() const; // target name "Currency"
    double toFloat() const;      // target name "Double"
    QString toText() const;      // target name "String"

    // The name of a kind in the conversion error: "Null", "String", "Integer", "Double", "Currency", ...
    static QString kindName(Kind kind);

    // Exact structural identity (same kind, same value): for tests and caches, not the user-level equality.
    friend bool operator==(const FieldValue&, const FieldValue&) = default;

  private:
    template <typename T> explicit FieldValue(T v) : m_value(std::move(v)) {}

    std::variant<std::monostate, QString, std::int64_t, double, Currency, DateValue, TimeValue,
                 TimestampValue, LogicalValue, BytesValue>
        m_value;
};

// Equality of two field values as the run compares codes and amounts; may throw ConversionError
// (a text that is no number compared with a number).
bool valuesEqual(const FieldValue& a, const FieldValue& b);

// v × c and v ÷ c for v an Integer, Float or Currency; throw ArithmeticError
// ("Floating point division by zero", "Invalid floating point operation").
FieldValue multiply(const FieldValue& v, Currency c);
FieldValue divide(const FieldValue& v, Currency c);

// The user's regional number format used when a text is read as a number. Defaults to
// QLocale::system(); tests fix it.
void setNumberLocale(const QLocale& locale);
const QLocale& numberLocale();

} // namespace sostavo

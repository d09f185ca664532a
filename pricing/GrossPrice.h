#pragma once
// Recomputing a record's VAT-inclusive (gross) price for a new VAT rate, as a pure function: from
// what the two price fields hold and how each of them stores a value, it answers what to write
// into which field. The caller writes it.
#include "data/Errors.h"
#include "data/values/Currency.h"
#include "data/values/Extended.h"
#include "data/values/FieldValue.h"

#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace sostavo
{

enum class PriceMode {
    FromNet,    // rebuild the gross price from the stored net price
    Separation, // take the old VAT out of the stored gross price, then apply the new rate
    KeepGross,  // keep the stored gross price and take the new VAT out of it for the net price
};

// The multiplier of a rate in percent, in ten-thousandths: count(rate) ÷ 100 + 10000, unrounded
// (10412.5 for 4.125 %).
Extended exactMultiplierOf(Currency rate);

// The same multiplier rounded to a whole count, ties to even (1.0412 for 4.125 %).
Currency multiplierOf(Currency rate);

enum class PriceField { Net, Gross };

// What a field keeps of a value written into it: the value it reads back as afterwards (a
// floating-point field keeps a double, a BCD field rounds to its decimals, ...). Throws what a
// write of that value into the field would throw.
using StorageRule = std::function<FieldValue(const FieldValue&)>;

// How the two price fields store a value.
struct PriceStorage {
    StorageRule net;
    StorageRule gross;
};

// A field's value as read from the record, or the error that reading it raised. The
// recomputation raises such an error only at a step that reads the field, so a field that the
// chosen mode never reads cannot stop it.
class FieldRead
{
  public:
    FieldRead(FieldValue value) : m_value(std::move(value)) {}

    // Runs read and keeps its value, or the error it raised.
    template <typename Read> static FieldRead of(Read&& read)
    {
        try {
            return FieldRead(read());
        } catch (...) {
            FieldRead failed{FieldValue()};
            failed.m_error = std::current_exception();
            return failed;
        }
    }

    const FieldValue& value() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return m_value;
    }

    // Whether reading the field raised an error, which value() raises again.
    bool failed() const { return static_cast<bool>(m_error); }

  private:
    FieldValue m_value;
    std::exception_ptr m_error;
};

// What the recomputation writes: for each field it changes, the value to hand to that field,
// which stores it by its own rule; a field without one is left as it is. A field that several
// steps write gets the last of their values, which is all the field keeps.
struct PriceWrites {
    std::optional<FieldValue> gross;
    std::optional<FieldValue> net;
    friend bool operator==(const PriceWrites&, const PriceWrites&) = default;
};

// An error that stopped the recomputation, with the field whose value, read or write raised it.
// Its text is the original error's; the original error itself is nested: rethrow_nested() raises
// it again as it was (a ConversionError, an ArithmeticError, a storage rule's StoreError, ...).
class PriceFieldError : public Error, public std::nested_exception
{
  public:
    // Call only while handling the original error.
    PriceFieldError(PriceField field, const QString& text) : Error(text), m_field(field) {}
    PriceField field() const { return m_field; }

  private:
    PriceField m_field;
};

// The recomputation of one record, from its net and gross fields as read. Every step that
// writes a field passes the value through that field's storage rule, and every later step that
// reads the field sees what the rule made of it, as a read of the record after the write would.
// Throws sostavo::Error for a decimals outside 0..10; every other error comes as a
// PriceFieldError.
PriceWrites Recompute(const FieldRead& net, const FieldRead& gross, const PriceStorage& storage,
                      Currency newRate, Currency oldRate, int decimals, PriceMode mode);

} // namespace sostavo

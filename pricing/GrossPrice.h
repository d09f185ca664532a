#pragma once
// Recomputing a record's VAT-inclusive (gross) price for a new VAT rate.
#include "data/Currency.h"
#include "data/Extended.h"
#include "data/TableStore.h"

#include <QString>

namespace sostavo
{

enum class PriceMode {
    FromNet,    // rebuild the gross price from the stored net price
    Separation, // take the old VAT out of the stored gross price, then apply the new rate
};

// The multiplier of a rate in percent, in ten-thousandths: count(rate) ÷ 100 + 10000, unrounded
// (10412.5 for 4.125 %).
Extended exactMultiplierOf(Currency rate);

// The same multiplier rounded to a whole count, ties to even (1.0412 for 4.125 %).
Currency multiplierOf(Currency rate);

// Recomputes the gross price of the current record of a table in edit state, reading and
// writing only netField and grossField; it does not post. Every read goes back to the store, so
// it sees what the field made of the previous write. Throws sostavo::Error for a decimals
// outside 0..10 before anything is written; conversion and arithmetic errors pass through.
void Recompute(TableStore& record, const QString& netField, const QString& grossField, Currency newRate,
               Currency oldRate, int decimals, PriceMode mode);

} // namespace sostavo

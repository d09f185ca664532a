#pragma once
// The VAT rate of a code, as the price recomputation needs it.
#include "data/Currency.h"
#include "data/TableStore.h"

#include <QString>

namespace sostavo
{

// Percentuale of the code's record in the VAT table (codIVA), as a Currency; 0 when the code is
// not there or its rate is blank. The table is used as the description lookups left it (open,
// not refreshed again), and its current record moves to the code found.
Currency rateOf(TableStore& codIVA, const QString& code);

// The field of the VAT table that holds the rate.
extern const QString RateField;

} // namespace sostavo

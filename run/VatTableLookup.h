#pragma once
// The lookups in the VAT table (CodIVA) by code: the description the code boxes show, and the
// rate the price recomputation needs.
#include "data/Currency.h"
#include "data/TableStore.h"

#include <QString>

namespace sostavo
{

// Descrizione of the code's record, as Text; empty when the code is not there or its description
// is blank (an empty description means a code the run refuses). The table must be open; its
// current record moves to the code found. The window's code boxes and the command line both look
// codes up here.
QString descriptionOf(TableStore& codIVA, const QString& code);

// Percentuale of the code's record in the VAT table (codIVA), as a Currency; 0 when the code is
// not there or its rate is blank. The table is used as the description lookups left it (open,
// not refreshed again), and its current record moves to the code found.
Currency rateOf(TableStore& codIVA, const QString& code);

// The field of the VAT table that holds the rate.
extern const QString RateField;

} // namespace sostavo

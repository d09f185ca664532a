#pragma once
// The lookups in the VAT table (CodIVA) by code: the description the code boxes show, and the
// rate the price recomputation needs.
#include "data/store/TableStore.h"
#include "data/values/Currency.h"

#include <QString>
#include <optional>

namespace sostavo
{

// Makes the record of the code current and answers true when the VAT table holds the code exactly
// as typed. The key search takes a code as the code field would store it, cut to the field's
// width: a code longer than the field is in no record of it, and is not looked for at all (the
// cut would land on another code, "E15" for "E151"). Not found, the current record stays.
bool findCode(TableStore& codIVA, const QString& code);

// The code as the VAT table's code field would hold it: the typed code cut to the field's width.
// The table must be open.
QString storedCodeOf(TableStore& codIVA, const QString& code);

// Descrizione of the code's record, as Text; empty when the code is not there (findCode) or its
// description is blank (an empty description means a code the run refuses). The table must be
// open; its current record moves to the code found. The window's code boxes and the command line
// both look codes up here.
QString descriptionOf(TableStore& codIVA, const QString& code);

// Percentuale of the code's record in the VAT table (codIVA), as a Currency; 0 when the code is
// not there or its rate is blank. The table is used as the description lookups left it (open,
// not refreshed again), and its current record moves to the code found.
Currency rateOf(TableStore& codIVA, const QString& code);

// The refusal of a VAT table that holds a code in two records, naming the table, the field and
// the code: which of the two a lookup finds depends on the order of the records, so neither the
// description nor the rate of the code can be trusted. None when every code is there once. The
// table must be open; its current record moves.
std::optional<QString> duplicateCodeRefusal(TableStore& codIVA);

// The fields of the VAT table that hold the code and the rate.
extern const QString CodeField;
extern const QString RateField;

} // namespace sostavo

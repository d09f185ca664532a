/*
 * Looks up one field of a VAT record by its code: FindKey must come first, because ReadField reads
 * the record it made current, and a returned 0 may be a stored, blank or missing rate.
 */
#include "run/VatTableLookup.h"

namespace sostavo
{

const QString RateField = QStringLiteral("Percentuale");

QString descriptionOf(TableStore& codIVA, const QString& code)
{
    if (!codIVA.FindKey(FieldValue::text(code)))
        return QString();
    const FieldValue description = codIVA.ReadField(QStringLiteral("Descrizione"));
    return description.isNull() ? QString() : description.toText();
}

Currency rateOf(TableStore& codIVA, const QString& code)
{
    if (!codIVA.FindKey(FieldValue::text(code)))
        return Currency{};
    const FieldValue rate = codIVA.ReadField(RateField);
    return rate.isNull() ? Currency{} : rate.toCurrency();
}

} // namespace sostavo

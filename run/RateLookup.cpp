/*
 * Finds a code's rate by key, testing for null before the conversion so that a blank rate counts
 * as zero.
 */
#include "run/RateLookup.h"

namespace sostavo
{

const QString RateField = QStringLiteral("Percentuale");

Currency rateOf(TableStore& codIVA, const QString& code)
{
    if (!codIVA.FindKey(FieldValue::text(code)))
        return Currency{};
    const FieldValue rate = codIVA.ReadField(RateField);
    return rate.isNull() ? Currency{} : rate.toCurrency();
}

} // namespace sostavo

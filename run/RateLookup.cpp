#include "run/RateLookup.h"

namespace sostavo
{

Currency rateOf(TableStore& codIVA, const QString& code)
{
    if (!codIVA.FindKey(FieldValue::text(code)))
        return Currency{};
    const FieldValue rate = codIVA.ReadField(QStringLiteral("Percentuale"));
    return rate.isNull() ? Currency{} : rate.toCurrency();
}

} // namespace sostavo

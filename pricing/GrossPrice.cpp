#include "pricing/GrossPrice.h"

#include "data/Errors.h"
#include "pricing/FArrotondamento.h"

#include <cmath>

namespace sostavo
{

namespace
{

// A whole count from an extended value, ties to even; the range is checked before converting.
std::int64_t roundedCount(Extended value)
{
    const Extended rounded = std::nearbyint(value);
    if (!(rounded >= -0x1p63L && rounded < 0x1p63L))
        throw ArithmeticError(QStringLiteral("Invalid floating point operation"));
    return static_cast<std::int64_t>(rounded);
}

// Rounds the gross field as it now reads to the chosen decimals and stores it back as a Float;
// a blank gross field fails the conversion to Float.
void roundGross(TableStore& record, const QString& grossField, int decimals)
{
    const double gross = record.ReadField(grossField).toFloat();
    record.WriteField(grossField, FieldValue::floating(Arrotonda(decimals, gross)));
}

void recomputeFromNet(TableStore& record, const QString& netField, const QString& grossField,
                      Currency newRate, int decimals)
{
    const FieldValue net = record.ReadField(netField);
    if (!net.isNull())
        record.WriteField(grossField, multiply(net, multiplierOf(newRate)));
    roundGross(record, grossField, decimals);
}

void recomputeBySeparation(TableStore& record, const QString& netField, const QString& grossField,
                           Currency newRate, Currency oldRate, int decimals)
{
    const FieldValue gross = record.ReadField(grossField);
    if (gross.isNull())
        return;

    // The net is taken out with the rounded old multiplier, the new gross built with the
    // unrounded new one.
    const Currency net = divide(gross, multiplierOf(oldRate)).toCurrency();
    const Extended newGross =
        exactMultiplierOf(newRate) * static_cast<Extended>(net.count()) / Currency::Scale;
    record.WriteField(grossField, FieldValue::currency(Currency::fromCount(roundedCount(newGross))));
    roundGross(record, grossField, decimals);

    // A stored net that already matches keeps its own decimals.
    const FieldValue netValue = FieldValue::currency(net);
    const FieldValue storedNet = record.ReadField(netField);
    if (storedNet.isNull() || !valuesEqual(storedNet, netValue))
        record.WriteField(netField, FieldValue::floating(Arrotonda(decimals, netValue.toFloat())));
}

} // namespace

Extended exactMultiplierOf(Currency rate)
{
    return static_cast<Extended>(rate.count()) / 100 + Currency::Scale;
}

Currency multiplierOf(Currency rate)
{
    return Currency::fromCount(roundedCount(exactMultiplierOf(rate)));
}

void Recompute(TableStore& record, const QString& netField, const QString& grossField, Currency newRate,
               Currency oldRate, int decimals, PriceMode mode)
{
    checkDecimals(decimals);
    switch (mode) {
    case PriceMode::FromNet:
        recomputeFromNet(record, netField, grossField, newRate, decimals);
        break;
    case PriceMode::Separation:
        recomputeBySeparation(record, netField, grossField, newRate, oldRate, decimals);
        break;
    }
}

} // namespace sostavo

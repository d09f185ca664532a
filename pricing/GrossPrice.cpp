#include "pricing/GrossPrice.h"

#include "pricing/FArrotondamento.h"

#include <cmath>

namespace sostavo
{

namespace
{

// A whole count from an extended value, ties to even; the range is checked before converting.
std::int64_t roundedCount(Extended value)
{
    const Extended rounded = nearestEven(value);
    if (!(rounded >= -0x1p63L && rounded < 0x1p63L))
        throw ArithmeticError(QStringLiteral("Invalid floating point operation"));
    return static_cast<std::int64_t>(rounded);
}

// Runs the steps that concern one field; an error they raise is marked with that field.
template <typename Steps> auto onField(PriceField field, Steps&& steps) -> decltype(steps())
{
    try {
        return steps();
    } catch (const std::exception& error) {
        throw PriceFieldError(field, QString::fromUtf8(error.what()));
    }
}

// One field during the recomputation: what it holds now, and what has been written into it.
class PriceSlot
{
  public:
    PriceSlot(const FieldRead& read, const StorageRule& store) : m_read(read), m_store(store) {}

    // The field as a read of the record would see it now: as stored from the last write, or
    // else as it was read.
    const FieldValue& read() const { return m_written ? m_stored : m_read.value(); }

    void write(const FieldValue& value)
    {
        m_stored = m_store(value);
        m_written = value;
    }

    const std::optional<FieldValue>& written() const { return m_written; }

  private:
    const FieldRead& m_read;
    const StorageRule& m_store;
    std::optional<FieldValue> m_written;
    FieldValue m_stored;
};

// Rounds the gross field as it now reads to the chosen decimals and stores it back as a Float;
// a blank gross field fails the conversion to Float.
void roundGross(PriceSlot& gross, int decimals)
{
    const double value = gross.read().toFloat();
    gross.write(FieldValue::floating(Arrotonda(decimals, value)));
}

void recomputeFromNet(PriceSlot& net, PriceSlot& gross, Currency newRate, int decimals)
{
    const std::optional<FieldValue> newGross = onField(PriceField::Net, [&]() -> std::optional<FieldValue> {
        const FieldValue& value = net.read();
        if (value.isNull())
            return std::nullopt;
        return multiply(value, multiplierOf(newRate));
    });
    onField(PriceField::Gross, [&] {
        if (newGross)
            gross.write(*newGross);
        roundGross(gross, decimals);
    });
}

void recomputeBySeparation(PriceSlot& net, PriceSlot& gross, Currency newRate, Currency oldRate, int decimals)
{
    const std::optional<Currency> newNet = onField(PriceField::Gross, [&]() -> std::optional<Currency> {
        const FieldValue& stored = gross.read();
        if (stored.isNull())
            return std::nullopt;

        // The net is taken out with the rounded old multiplier, the new gross built with the
        // unrounded new one.
        const Currency taken = divide(stored, multiplierOf(oldRate)).toCurrency();
        const Extended newGross =
            exactMultiplierOf(newRate) * static_cast<Extended>(taken.count()) / Currency::Scale;
        gross.write(FieldValue::currency(Currency::fromCount(roundedCount(newGross))));
        roundGross(gross, decimals);
        return taken;
    });
    if (!newNet)
        return;

    // A stored net that already matches keeps its own decimals.
    onField(PriceField::Net, [&] {
        const FieldValue netValue = FieldValue::currency(*newNet);
        const FieldValue& storedNet = net.read();
        if (storedNet.isNull() || !valuesEqual(storedNet, netValue))
            net.write(FieldValue::floating(Arrotonda(decimals, netValue.toFloat())));
    });
}

// The gross price stays as stored and is never written; the net is what is left of it once the new
// VAT is taken out, by the same steps the separation takes the old VAT out with: the gross
// divided by the rounded new multiplier, to the nearest ten-thousandth, then rounded to the chosen
// decimals. The net is always written, as the from-net mode always writes the gross. A blank gross
// price has nothing to divide and fails the conversion, as it fails the from-net mode's rounding.
void recomputeKeepingGross(PriceSlot& net, PriceSlot& gross, Currency newRate, int decimals)
{
    const Currency taken =
        onField(PriceField::Gross, [&] { return divide(gross.read(), multiplierOf(newRate)).toCurrency(); });
    onField(PriceField::Net, [&] {
        const double value = FieldValue::currency(taken).toFloat();
        net.write(FieldValue::floating(Arrotonda(decimals, value)));
    });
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

PriceWrites Recompute(const FieldRead& net, const FieldRead& gross, const PriceStorage& storage,
                      Currency newRate, Currency oldRate, int decimals, PriceMode mode)
{
    checkDecimals(decimals);
    PriceSlot netSlot(net, storage.net);
    PriceSlot grossSlot(gross, storage.gross);
    switch (mode) {
    case PriceMode::FromNet:
        recomputeFromNet(netSlot, grossSlot, newRate, decimals);
        break;
    case PriceMode::Separation:
        recomputeBySeparation(netSlot, grossSlot, newRate, oldRate, decimals);
        break;
    case PriceMode::KeepGross:
        recomputeKeepingGross(netSlot, grossSlot, newRate, decimals);
        break;
    }
    return PriceWrites{grossSlot.written(), netSlot.written()};
}

} // namespace sostavo

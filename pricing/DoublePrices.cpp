#include "pricing/DoublePrices.h"

#include "data/values/Extended.h"
#include "data/values/FieldValue.h"
#include "pricing/FArrotondamento.h"

#include <cmath>
#include <cstdint>

namespace sostavo
{

namespace
{

constexpr Extended CountScale = Currency::Scale; // 10000, exact

// A price field as read: blank (no value) or a double; not usable when the read failed or gave
// another kind.
struct DoubleRead {
    bool usable = false;
    std::optional<double> value;
};

DoubleRead doubleRead(const FieldRead& read)
{
    if (read.failed())
        return {};
    const FieldValue& value = read.value();
    if (value.isNull())
        return {true, std::nullopt};
    if (value.kind() != FieldValue::Kind::Float)
        return {};
    return {true, value.asFloat()};
}

// An extended value rounded to a whole count, ties to even, as the FieldValue arithmetic and the
// multipliers round it; nothing where they raise the error of a count out of range (NaN too).
std::optional<std::int64_t> countOf(Extended value)
{
    const Extended rounded = nearestEven(value);
    if (!(rounded >= -0x1p63L && rounded < 0x1p63L))
        return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

// FieldValue::floating(value).toCurrency(): the product by 10000 is exact in extended, the
// rounding to a count the only one.
std::optional<std::int64_t> countOfDouble(double value)
{
    return countOf(static_cast<Extended>(value) * CountScale);
}

// FieldValue::currency(count).toFloat(), which is also what a floating-point field keeps of that
// Currency: one IEEE division while the count is an exact double, the conversion itself beyond.
double doubleOfCount(std::int64_t count)
{
    constexpr std::int64_t exactLimit = std::int64_t(1) << 53;
    if (count > -exactLimit && count < exactLimit)
        return static_cast<double>(count) / 10000.0;
    return FieldValue::currency(Currency::fromCount(count)).toFloat();
}

// divide(FieldValue::floating(value), multiplier).toCurrency(): the dividend rounded to a count
// first, the quotient of the counts in extended, kept as a double (a Float dividend gives a
// Float), then rounded to a count again. Nothing where divide or the rounding raises an error.
std::optional<std::int64_t> countTakenOut(double value, Currency multiplier)
{
    const std::optional<std::int64_t> dividend = countOfDouble(value);
    if (!dividend || multiplier.count() == 0)
        return std::nullopt;
    const Extended quotient = static_cast<Extended>(*dividend) / static_cast<Extended>(multiplier.count());
    return countOfDouble(static_cast<double>(quotient));
}

// Arrotonda, then what a floating-point field keeps of the result: nothing when it is not finite,
// which the field refuses.
std::optional<double> roundedForField(int decimals, double value)
{
    const double rounded = Arrotonda(decimals, value);
    if (!std::isfinite(rounded))
        return std::nullopt;
    return rounded;
}

// The gross price from the net times the rounded new multiplier, written as a Currency (which the
// field keeps as its double), then rounded; a blank net leaves the stored gross to be rounded.
std::optional<DoublePriceWrites> fromNet(const DoubleRead& net, const DoubleRead& gross, Currency newRate,
                                         int decimals)
{
    double toRound = 0;
    if (net.value) {
        const auto factor = static_cast<Extended>(multiplierOf(newRate).count());
        const std::optional<std::int64_t> count = countOf(static_cast<Extended>(*net.value) * factor);
        if (!count)
            return std::nullopt;
        toRound = doubleOfCount(*count);
    } else {
        if (!gross.value) // a blank gross price has no double to round
            return std::nullopt;
        toRound = *gross.value;
    }
    const std::optional<double> newGross = roundedForField(decimals, toRound);
    if (!newGross)
        return std::nullopt;
    return DoublePriceWrites{newGross, std::nullopt};
}

// The old VAT taken out of the gross with the rounded old multiplier, the new gross built with
// the unrounded new one, written as a Currency and rounded; the net written, rounded, unless it
// already holds the same count.
std::optional<DoublePriceWrites> bySeparation(const DoubleRead& net, const DoubleRead& gross,
                                              Currency newRate, Currency oldRate, int decimals)
{
    if (!gross.value)
        return DoublePriceWrites{};
    const std::optional<std::int64_t> taken = countTakenOut(*gross.value, multiplierOf(oldRate));
    if (!taken)
        return std::nullopt;
    const Extended newGross = exactMultiplierOf(newRate) * static_cast<Extended>(*taken) / Currency::Scale;
    const std::optional<std::int64_t> grossCount = countOf(newGross);
    if (!grossCount)
        return std::nullopt;
    DoublePriceWrites writes;
    writes.gross = roundedForField(decimals, doubleOfCount(*grossCount));
    if (!writes.gross)
        return std::nullopt;

    if (net.value) {
        const std::optional<std::int64_t> storedCount = countOfDouble(*net.value);
        if (!storedCount)
            return std::nullopt;
        if (*storedCount == *taken)
            return writes;
    }
    writes.net = roundedForField(decimals, doubleOfCount(*taken));
    if (!writes.net)
        return std::nullopt;
    return writes;
}

// The gross kept; the net taken out of it with the rounded new multiplier, then rounded.
std::optional<DoublePriceWrites> keepingGross(const DoubleRead& gross, Currency newRate, int decimals)
{
    if (!gross.value) // a blank gross price has nothing to divide
        return std::nullopt;
    const std::optional<std::int64_t> taken = countTakenOut(*gross.value, multiplierOf(newRate));
    if (!taken)
        return std::nullopt;
    const std::optional<double> newNet = roundedForField(decimals, doubleOfCount(*taken));
    if (!newNet)
        return std::nullopt;
    return DoublePriceWrites{std::nullopt, newNet};
}

} // namespace

std::optional<DoublePriceWrites> RecomputeDoubles(const FieldRead& net, const FieldRead& gross,
                                                  Currency newRate, Currency oldRate, int decimals,
                                                  PriceMode mode)
{
    if (decimals < 0 || decimals > 10)
        return std::nullopt;
    const DoubleRead netRead = doubleRead(net);
    const DoubleRead grossRead = doubleRead(gross);
    if (!netRead.usable || !grossRead.usable)
        return std::nullopt;
    switch (mode) {
    case PriceMode::FromNet:
        return fromNet(netRead, grossRead, newRate, decimals);
    case PriceMode::Separation:
        return bySeparation(netRead, grossRead, newRate, oldRate, decimals);
    case PriceMode::KeepGross:
        return keepingGross(grossRead, newRate, decimals);
    }
    return std::nullopt;
}

} // namespace sostavo

#pragma once
// The recomputation of GrossPrice.h for the common table, whose two price fields are both
// floating-point fields: each reads as a double or blank, and keeps of a value written into it
// the value's double (a negative zero as zero), refusing a value that is not finite. With those
// storage rules the general recomputation's values need no FieldValue and no storage rule: this
// one works on the doubles and the Currency counts themselves, step by step as the general one
// does (the same extended-precision operations, the same roundings to a count, the same
// Arrotonda), and answers the same doubles to write.
//
// It never raises an error: where the general recomputation would raise one, it answers nothing,
// and the caller then runs the general recomputation on the same reads, which raises it with its
// own field and text.
#include "data/values/Currency.h"
#include "pricing/GrossPrice.h"

#include <optional>

namespace sostavo
{

// The doubles to write, each into its field; a field without one is left as it is.
struct DoublePriceWrites {
    std::optional<double> gross;
    std::optional<double> net;
    friend bool operator==(const DoublePriceWrites&, const DoublePriceWrites&) = default;
};

// What Recompute answers for net and gross read from two floating-point fields, given their
// storage rules as above: the same fields written with values whose doubles are the ones given
// here. nullopt when Recompute would raise an error, and also when a read failed or holds
// anything but a double or blank (which no floating-point field reads as): the caller then
// takes the general recomputation.
std::optional<DoublePriceWrites> RecomputeDoubles(const FieldRead& net, const FieldRead& gross,
                                                  Currency newRate, Currency oldRate, int decimals,
                                                  PriceMode mode);

} // namespace sostavo

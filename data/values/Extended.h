#pragma once
// Amounts are computed in x87 80-bit extended precision (64-bit significand), rounding to
// nearest with ties to even: the results users see depend on it, so no other format will do.
#include <cmath>
#include <limits>

namespace sostavo
{

using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64,
              "long double must be the x87 80-bit extended format (GCC on x86-64)");

// The nearest whole value, ties to even. std::rint rounds in the current rounding mode exactly as
// std::nearbyint does; the two differ only in that rint may raise the inexact flag, which nothing
// in the program reads, and the program never leaves the default mode (to nearest). rint is a
// single instruction (frndint) where nearbyint saves and restores the floating-point environment
// around it, on every call; the run calls it several times per record.
inline Extended nearestEven(Extended value)
{
    return std::rint(value);
}

} // namespace sostavo

#pragma once
// Amounts are computed in x87 80-bit extended precision (64-bit significand), rounding to
// nearest with ties to even: the results users see depend on it, so no other format will do.
#include <limits>

namespace sostavo
{

using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64,
              "long double must be the x87 80-bit extended format (GCC on x86-64)");

} // namespace sostavo

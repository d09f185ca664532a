#pragma once
// Rounding of an amount to a number of decimals, halves away from zero.
namespace sostavo
{

// value rounded to decimals (0 to 10) places, halves away from zero, computed in extended
// precision and rounded to double on return. A decimals outside 0..10 throws sostavo::Error.
double Arrotonda(int decimals, double value);

// Throws the error Arrotonda gives for a decimals outside 0..10; lets a caller refuse before it
// writes anything.
void checkDecimals(int decimals);

} // namespace sostavo

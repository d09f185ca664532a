#pragma once
// BCD (#) field values: 17 bytes.
//   byte 0      bit 7 sign (1 positive, 0 negative), bit 6 set in every non-blank value,
//               bits 0..5 the number of decimals; blank when bits 6 and 7 are both clear
//               (BDE writes a blank #6 as 06 00 .. 00, not as all zeros)
//   bytes 1-16  32 decimal digits, high nibble first: 32 - d integer digits, then d decimals;
//               a negative value stores its magnitude with every nibble inverted (XOR F)
// BDE fills the digits from a double, so past about 17 significant digits they can be junk,
// even nibbles A..F.
#include "data/values/Currency.h"

namespace sostavo::paradox::bcd
{

constexpr int Width = 17;
constexpr int Digits = 32;
// Significant digits BDE fills correctly from a double; non-decimal nibbles after them are junk.
constexpr int SignificantDigits = 17;

enum class Status { Ok, Blank, BadDigit, OutOfRange };

struct Decoded {
    Status status = Status::Blank;
    Currency value;
};

// The value rounded to ten-thousandths, halves away from zero. A nibble above 9 after the 17th
// significant digit ends the digits (it and the rest count as zeros); one before is BadDigit.
Decoded decode(const unsigned char* bytes, int decimals);

// Writes value rounded to decimals (halves away from zero) with clean digits. False when its
// integer part has more than 32 - decimals digits (nothing meaningful is written then).
bool encode(Currency value, int decimals, unsigned char* out);

} // namespace sostavo::paradox::bcd

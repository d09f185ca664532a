#pragma once
// The integer reading of the decimals box: the same texts the platform's StrToInt accepts.
#include <QString>

namespace sostavo
{

// Optional leading spaces, an optional sign, then decimal digits or hexadecimal digits after "$",
// "0x" or "0X", and nothing after them; the value must lie in the 32-bit signed range.
// Any other text throws Error "''<text>'' is not a valid integer value".
int strToInt(const QString& text);

} // namespace sostavo

/*
 * Converts between the 17-byte field form and Currency, which counts ten-thousandths, using
 * integer arithmetic throughout. decode undoes the sign inversion, finds where the usable digits
 * start and end, then builds the count; encode rounds first, lays out the digits and inverts them
 * last. Both place the decimal point by the decimals argument, and decode never compares it with
 * byte 0. The caller provides all 17 bytes, as no length is checked.
 */
#include "data/paradox/Bcd.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace sostavo::paradox::bcd
{

namespace
{
constexpr std::uint64_t MaxCount = std::numeric_limits<std::int64_t>::max();
}

Decoded decode(const unsigned char* bytes, int decimals)
{
    if ((bytes[0] & 0xC0) == 0)
        return {Status::Blank, {}};
    const bool negative = (bytes[0] & 0x80) == 0;
    int digit[Digits];
    for (int i = 0; i < Digits; ++i) {
        const unsigned char b = bytes[1 + i / 2];
        int nibble = (i % 2 == 0) ? (b >> 4) : (b & 0x0F);
        digit[i] = negative ? (nibble ^ 0x0F) : nibble;
    }
    int first = 0;
    while (first < Digits && digit[first] == 0)
        ++first;
    // Clean digits are all taken (a Currency has up to 19 significant ones); a nibble above 9
    // is BDE's junk when it comes after the 17th significant digit, and ends the digits there.
    int end = first;
    while (end < Digits && digit[end] <= 9)
        ++end;
    if (end < Digits && end < first + SignificantDigits)
        return {Status::BadDigit, {}};
    // Positions past the usable digits read as zero, including those past the array: with 2
    // decimals, units + 4 is 34.
    auto at = [&](int i) { return (i >= 0 && i < end) ? digit[i] : 0; };

    // count = digits up to the fourth decimal, read as ten-thousandths
    const int units = Digits - decimals; // digits before the decimal point
    std::uint64_t count = 0;
    for (int i = first; i < units + 4; ++i) {
        const int d = at(i);
        // Tested before multiplying, so count * 10 + d can neither wrap nor pass the int64
        // maximum.
        if (count > (MaxCount - static_cast<std::uint64_t>(d)) / 10)
            return {Status::OutOfRange, {}};
        count = count * 10 + static_cast<std::uint64_t>(d);
    }
    // Only the fifth decimal decides the rounding; working on the magnitude sends halves away from
    // zero, so -0.00005 gives -0.0001.
    if (at(units + 4) >= 5) {
        if (count == MaxCount)
            return {Status::OutOfRange, {}};
        ++count;
    }
    const auto signedCount = static_cast<std::int64_t>(count);
    return {Status::Ok, Currency::fromCount(negative ? -signedCount : signedCount)};
}

bool encode(Currency value, int decimals, unsigned char* out)
{
    const std::int64_t c = value.count();
    bool negative = c < 0;
    // magnitude without overflow for INT64_MIN
    const std::uint64_t magnitude =
        negative ? static_cast<std::uint64_t>(-(c + 1)) + 1 : static_cast<std::uint64_t>(c);
    std::uint64_t integerPart = magnitude / 10000;
    std::uint64_t fraction = magnitude % 10000; // ten-thousandths
    if (decimals < 4) {
        std::uint64_t unit = 1;
        for (int i = decimals; i < 4; ++i)
            unit *= 10;
        const std::uint64_t rest = fraction % unit;
        fraction -= rest;
        if (rest * 2 >= unit)
            fraction += unit;
        // Rounding can carry into the integer part: 1.9950 at 2 decimals makes fraction 9900 +
        // 100, stored as 2.00.
        if (fraction == 10000) {
            fraction = 0;
            ++integerPart;
        }
    }
    // A small negative may round to nothing (-0.0040 at 2 decimals); zero is stored with the
    // positive sign.
    if (integerPart == 0 && fraction == 0)
        negative = false;

    int digit[Digits] = {};
    const int units = Digits - decimals;
    for (int i = units - 1; i >= 0 && integerPart > 0; --i) {
        digit[i] = static_cast<int>(integerPart % 10);
        integerPart /= 10;
    }
    if (integerPart > 0)
        return false;
    // With fewer than 4 decimals the loop stops at the last digit; the places dropped are already
    // zero from the rounding.
    for (int k = 0; k < 4 && units + k < Digits; ++k) {
        static constexpr std::uint64_t Place[] = {1000, 100, 10, 1};
        digit[units + k] = static_cast<int>(fraction / Place[k] % 10);
    }

    out[0] = static_cast<unsigned char>((negative ? 0x40 : 0xC0) | decimals);
    for (int i = 0; i < Digits / 2; ++i) {
        auto b = static_cast<unsigned char>((digit[2 * i] << 4) | digit[2 * i + 1]);
        out[1 + i] = negative ? static_cast<unsigned char>(b ^ 0xFF) : b;
    }
    return true;
}

} // namespace sostavo::paradox::bcd

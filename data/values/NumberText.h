#pragma once
// Reading numbers from texts and writing numbers as texts in the user's regional format.
//
// A text is read once into an exact decimal (sign, digits, power of ten) so that the same
// reading gives both a double (correctly rounded) and a Currency count (exact, no detour
// through binary floating point).
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

class QLocale;

namespace sostavo::numbertext
{

// ±digits × 10^exponent. digits holds ASCII '0'..'9' without leading or trailing zeros;
// empty digits mean zero.
struct DecimalNumber {
    bool negative = false;
    QByteArray digits;
    std::int64_t exponent = 0;
};

// Reads text first in the locale's regional format (decimal separator, digit grouping in
// groups of three), and failing that as a plain number (no grouping, an optional exponent
// "E"/"e" with an optional sign). Blanks around the number and one leading sign ("+", "-" or the
// locale's own signs) are allowed in both. No result when the text is no number either way.
std::optional<DecimalNumber> readNumber(const QString& text, const QLocale& locale);

// The double nearest to the number (ties to even); no result when it overflows the double range.
std::optional<double> toDouble(const DecimalNumber& number);

// The number in ten-thousandths, to the nearest (ties to even); no result beyond the int64 range.
std::optional<std::int64_t> toTenThousandths(const DecimalNumber& number);

// "22", "83,3333", "-0,5": the amount with the locale's decimal separator and no trailing zeros.
QString formatTenThousandths(std::int64_t count, const QLocale& locale);

// The shortest text of at most 15 significant digits, with the locale's decimal separator:
// "83,33", "0,1", "1E20", "1,5E-7", "NAN", "INF", "-INF".
QString formatDouble(double value, const QLocale& locale);

// "2.000.000": a count as every text of the program writes it, in groups of three joined by the
// Italian point, whatever the user's regional format.
QString countText(std::int64_t count);

} // namespace sostavo::numbertext

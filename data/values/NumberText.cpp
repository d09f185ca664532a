#include "data/values/NumberText.h"

#include <QLocale>
#include <QStringView>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace sostavo::numbertext
{

namespace
{

// Exponents beyond this are clamped while reading: every such number is zero or out of range
// anyway, and the clamp keeps the arithmetic on the exponent free of overflow.
constexpr std::int64_t ExponentClamp = 1'000'000;

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool startsWithAt(QStringView text, qsizetype pos, const QString& token)
{
    return !token.isEmpty() && text.mid(pos).startsWith(token);
}

// One reading of the number: regional (grouping allowed, no exponent) or plain (no grouping,
// exponent allowed). Both take the locale's decimal separator.
std::optional<DecimalNumber> parse(QStringView text, const QLocale& locale, bool regional)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].isSpace())
        ++begin;
    while (end > begin && text[end - 1].isSpace())
        --end;
    const QStringView s = text.sliced(begin, end - begin);
    if (s.isEmpty())
        return std::nullopt;

    const QString decimalPoint = locale.decimalPoint();
    const QString groupSeparator = locale.groupSeparator();
    const QString negativeSign = locale.negativeSign();
    const QString positiveSign = locale.positiveSign();

    DecimalNumber number;
    qsizetype pos = 0;
    if (s[pos] == QLatin1Char('+')) {
        ++pos;
    } else if (s[pos] == QLatin1Char('-')) {
        number.negative = true;
        ++pos;
    } else if (startsWithAt(s, pos, negativeSign)) {
        number.negative = true;
        pos += negativeSign.size();
    } else if (startsWithAt(s, pos, positiveSign)) {
        pos += positiveSign.size();
    }

    // Integer part; with grouping, the first group has one to three digits and every later one
    // exactly three ("1.234.567"), so that a misplaced separator is no number rather than a
    // different amount.
    QByteArray digits;
    qsizetype groupLength = 0;
    bool grouped = false;
    while (pos < s.size()) {
        if (isAsciiDigit(s[pos])) {
            digits.append(static_cast<char>(s[pos].unicode()));
            ++groupLength;
            ++pos;
        } else if (regional && startsWithAt(s, pos, groupSeparator) && groupSeparator != decimalPoint) {
            if (groupLength == 0 || groupLength > 3 || (grouped && groupLength != 3))
                return std::nullopt;
            grouped = true;
            groupLength = 0;
            pos += groupSeparator.size();
        } else {
            break;
        }
    }
    if (grouped && groupLength != 3)
        return std::nullopt;
    const qsizetype integerDigits = digits.size();

    qsizetype fractionDigits = 0;
    if (startsWithAt(s, pos, decimalPoint)) {
        pos += decimalPoint.size();
        while (pos < s.size() && isAsciiDigit(s[pos])) {
            digits.append(static_cast<char>(s[pos].unicode()));
            ++fractionDigits;
            ++pos;
        }
    }
    if (integerDigits + fractionDigits == 0)
        return std::nullopt;

    std::int64_t exponent = 0;
    if (!regional && pos < s.size() && (s[pos] == QLatin1Char('e') || s[pos] == QLatin1Char('E'))) {
        ++pos;
        bool negativeExponent = false;
        if (pos < s.size() && (s[pos] == QLatin1Char('+') || s[pos] == QLatin1Char('-'))) {
            negativeExponent = s[pos] == QLatin1Char('-');
            ++pos;
        }
        if (pos >= s.size() || !isAsciiDigit(s[pos]))
            return std::nullopt;
        while (pos < s.size() && isAsciiDigit(s[pos])) {
            if (exponent < ExponentClamp)
                exponent = exponent * 10 + (s[pos].unicode() - '0');
            ++pos;
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    if (pos != s.size())
        return std::nullopt;

    // Normalise: value = digits × 10^(exponent − fraction digits), no leading or trailing zeros.
    exponent -= fractionDigits;
    qsizetype first = 0;
    while (first < digits.size() && digits[first] == '0')
        ++first;
    qsizetype last = digits.size();
    while (last > first && digits[last - 1] == '0') {
        --last;
        ++exponent;
    }
    number.digits = digits.mid(first, last - first);
    number.exponent = number.digits.isEmpty() ? 0 : exponent;
    return number;
}

} // namespace

std::optional<DecimalNumber> readNumber(const QString& text, const QLocale& locale)
{
    if (auto number = parse(text, locale, true))
        return number;
    return parse(text, locale, false);
}

std::optional<double> toDouble(const DecimalNumber& number)
{
    if (number.digits.isEmpty())
        return number.negative ? -0.0 : 0.0;
    // Position of the leading digit: 10^(magnitude−1) ≤ |value| < 10^magnitude.
    const std::int64_t magnitude = number.digits.size() + number.exponent;
    if (magnitude > 400)
        return std::nullopt;
    if (magnitude < -400)
        return number.negative ? -0.0 : 0.0;
    // strtod rounds correctly to nearest; the text carries no decimal separator, so the C
    // library's own locale does not matter.
    QByteArray plain = number.digits;
    plain.append('e');
    plain.append(QByteArray::number(static_cast<qlonglong>(number.exponent)));
    errno = 0;
    double value = std::strtod(plain.constData(), nullptr);
    if (std::isinf(value))
        return std::nullopt;
    return number.negative ? -value : value;
}

std::optional<std::int64_t> toTenThousandths(const DecimalNumber& number)
{
    if (number.digits.isEmpty())
        return 0;
    using Wide = unsigned __int128;
    constexpr Wide Limit = Wide(1) << 63; // |count| ≤ 2^63 for a negative count, < 2^63 otherwise
    const qsizetype count = number.digits.size();
    const std::int64_t shift = number.exponent + 4; // value × 10^4 = digits × 10^shift

    // Whole part of value × 10^4 from the leading digits; more than 20 digits are always too many.
    const std::int64_t kept = shift >= 0 ? count : count + shift;
    if (kept + (shift > 0 ? shift : 0) > 20)
        return std::nullopt;
    Wide magnitude = 0;
    for (std::int64_t i = 0; i < kept; ++i)
        magnitude = magnitude * 10 + static_cast<unsigned>(number.digits.at(static_cast<qsizetype>(i)) - '0');
    for (std::int64_t i = 0; i < shift; ++i)
        magnitude *= 10;

    // Round on the dropped digits: the first decides, the rest (non-zero whenever present, as
    // trailing zeros were removed) break a tie; an exact half goes to the even count.
    if (kept < count && kept >= 0) {
        const char firstDropped = number.digits.at(static_cast<qsizetype>(kept));
        const bool moreDropped = kept + 1 < count;
        if (firstDropped > '5' || (firstDropped == '5' && (moreDropped || (magnitude & 1) != 0)))
            ++magnitude;
    }

    if (magnitude > Limit || (magnitude == Limit && !number.negative))
        return std::nullopt;
    if (magnitude == Limit)
        return std::numeric_limits<std::int64_t>::min();
    const auto value = static_cast<std::int64_t>(magnitude);
    return number.negative ? -value : value;
}

QString formatTenThousandths(std::int64_t count, const QLocale& locale)
{
    const bool negative = count < 0;
    // Magnitude in unsigned arithmetic: the most negative count has no positive counterpart.
    const std::uint64_t magnitude =
        negative ? std::uint64_t(0) - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
    QString text;
    if (negative)
        text += QLatin1Char('-');
    text += QString::number(magnitude / 10000);
    const std::uint64_t fraction = magnitude % 10000;
    if (fraction != 0) {
        QString digits = QStringLiteral("%1").arg(fraction, 4, 10, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        text += locale.decimalPoint() + digits;
    }
    return text;
}

QString formatDouble(double value, const QLocale& locale)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0");

    // "%.14e" gives the 15 significant digits, correctly rounded: "-8.33300000000000e+01".
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14e", value);
    QByteArray scientific(buffer);
    const bool negative = scientific.startsWith('-');
    if (negative)
        scientific.remove(0, 1);
    const qsizetype e = scientific.indexOf('e');
    QByteArray digits = scientific.left(e);
    digits.remove(1, 1); // the '.'
    const int exponent = scientific.mid(e + 1).toInt();
    while (digits.size() > 1 && digits.endsWith('0'))
        digits.chop(1);

    const QString point = locale.decimalPoint();
    QString text;
    if (negative)
        text += QLatin1Char('-');
    if (exponent >= -5 && exponent < 15) {
        if (exponent < 0) {
            text += QLatin1Char('0') + point + QString(-exponent - 1, QLatin1Char('0')) +
                    QString::fromLatin1(digits);
        } else {
            const qsizetype whole = exponent + 1;
            if (digits.size() <= whole) {
                text += QString::fromLatin1(digits) + QString(whole - digits.size(), QLatin1Char('0'));
            } else {
                text +=
                    QString::fromLatin1(digits.left(whole)) + point + QString::fromLatin1(digits.mid(whole));
            }
        }
    } else {
        text += QString::fromLatin1(digits.left(1));
        if (digits.size() > 1)
            text += point + QString::fromLatin1(digits.mid(1));
        text += QLatin1Char('E') + QString::number(exponent);
    }
    return text;
}

QString countText(std::int64_t count)
{
    return QLocale(QLocale::Italian, QLocale::Italy).toString(static_cast<qlonglong>(count));
}

} // namespace sostavo::numbertext

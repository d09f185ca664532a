/*
 * Turns a text into a 32-bit integer in one pass from left to right: leading spaces, sign, base
 * prefix, then digits up to the end. Each refusal goes through one throwing helper that quotes the
 * whole text, so a caller gets either a value in range or an Error.
 */
#include "run/StrToInt.h"

#include "data/Errors.h"

#include <cstdint>
#include <limits>

namespace sostavo
{

namespace
{

// Gives -1 for a character that is no digit in this base; letters count only in base 16.
int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int value = -1;
    if (u >= u'0' && u <= u'9')
        value = u - u'0';
    else if (base == 16 && u >= u'a' && u <= u'f')
        value = u - u'a' + 10;
    else if (base == 16 && u >= u'A' && u <= u'F')
        value = u - u'A' + 10;
    return value;
}

[[noreturn]] void notAnInteger(const QString& text)
{
    throw Error(QStringLiteral("''") + text + QStringLiteral("'' is not a valid integer value"));
}

} // namespace

int strToInt(const QString& text)
{
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size && text[i] == u' ')
        ++i;

    bool negative = false;
    if (i < size && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }

    int base = 10;
    if (i < size && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < size && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }

    // Refuses an empty text, spaces alone, a lone sign and a bare "$" or "0x"; a plain "0" still
    // has its digit here.
    if (i == size)
        notAnInteger(text);

    // The magnitude may reach 2^31 for the most negative value; anything larger is refused as
    // soon as it is seen, so the accumulator never overflows.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<int>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; i < size; ++i) {
        const int digit = digitValue(text[i], base);
        if (digit < 0)
            notAnInteger(text);
        // For "$FF" the magnitude goes 15, then 15 * 16 + 15 = 255.
        magnitude = magnitude * base + digit;
        if (magnitude > limit)
            notAnInteger(text);
    }

    const std::int64_t value = negative ? -magnitude : magnitude;
    // Only +2147483648 is caught here: it passes the loop's limit, which has room for -2147483648.
    if (value > std::numeric_limits<int>::max())
        notAnInteger(text);
    return static_cast<int>(value);
}

} // namespace sostavo

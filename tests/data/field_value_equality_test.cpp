// Equality of field values as the run compares codes and amounts.
#include "data/Errors.h"
#include "data/values/FieldValue.h"
#include "number_locale_guard.h"

#include <gtest/gtest.h>

#include <vector>

namespace sostavo
{
namespace
{

using testing::NumberLocaleGuard;

// Pairs of values go through valuesEqual in both operand orders, so every verdict is checked
// together with its symmetry. The helpers text and amount build operands, with amount taking a
// count of ten-thousandths: 833300 means 83.33. Text meets numbers through the regional number
// format, so each test puts a NumberLocaleGuard in scope before comparing. Pairs with a verdict
// run through expectCases, while pairs that cannot be compared must throw ConversionError instead
// of answering false.
FieldValue text(const char* t)
{
    return FieldValue::text(QString::fromUtf8(t));
}
FieldValue amount(std::int64_t count)
{
    return FieldValue::currency(Currency::fromCount(count));
}

// One verdict serves both operand orders, so a pair is listed once; what labels the row in a
// failure message.
struct EqualityCase {
    const char* what;
    FieldValue a;
    FieldValue b;
    bool equal;
};

// Only pairs that can be compared belong here: a ConversionError would leave the loop and end the
// test before the later rows run.
void expectCases(const std::vector<EqualityCase>& cases)
{
    for (const auto& c : cases) {
        // Equality is symmetric in every row of the table.
        EXPECT_EQ(valuesEqual(c.a, c.b), c.equal) << c.what;
        EXPECT_EQ(valuesEqual(c.b, c.a), c.equal) << c.what << " (swapped)";
    }
}

TEST(FieldValueEquality, CodesAndAmounts)
{
    NumberLocaleGuard locale(NumberLocaleGuard::italian());
    // The kinds of the pair decide the precision. Beside a Currency, the other number is first
    // rounded to four decimals, ties to even: float 83.33 becomes 833300 and differs from 833333,
    // while text 83,33335 is 833333.5 counts and becomes 833334. Two Floats are compared without
    // rounding. Null equals Null alone and gives false, not an error, against the other kinds
    // listed.
    expectCases({
        {"blank with blank", FieldValue::null(), FieldValue::null(), true},
        {"blank code with a code", FieldValue::null(), text("22"), false},
        {"blank with empty text", FieldValue::null(), text(""), false},
        {"blank with zero", FieldValue::null(), FieldValue::integer(0), false},
        {"blank with zero amount", FieldValue::null(), amount(0), false},
        {"blank with a date", FieldValue::null(), FieldValue::date(DateValue{1}), false},
        {"same code", text("22"), text("22"), true},
        {"trailing blank", text("22"), text("22 "), false},
        {"case", text("iva"), text("IVA"), false},
        {"texts are never read as numbers", text("22"), text("22,0"), false},
        {"float 83.33 with 83.3333", FieldValue::floating(83.33), amount(833333), false},
        {"float 83.33 with 83.3300", FieldValue::floating(83.33), amount(833300), true},
        {"float rounded to four decimals", FieldValue::floating(83.33334), amount(833333), true},
        {"float tie to even", FieldValue::floating(0.03125), amount(312), true},
        {"text code with integer", text("22"), FieldValue::integer(22), true},
        {"text with blanks and sign", text(" +22 "), FieldValue::integer(22), true},
        {"regional decimals with float", text("83,33"), FieldValue::floating(83.33), true},
        {"regional grouping with float", text("1.234,5"), FieldValue::floating(1234.5), true},
        {"plain exponent with integer", text("2,2e1"), FieldValue::integer(22), true},
        {"text with integer, different", text("4"), FieldValue::integer(22), false},
        {"text with currency", text("22"), amount(220000), true},
        {"text rounded to currency", text("83,33333"), amount(833333), true},
        {"text half to even currency", text("83,33335"), amount(833334), true},
        {"text with more digits than a double", text("92233720368547,7581"), amount(922337203685477581),
         true},
        {"integer with currency", FieldValue::integer(22), amount(220000), true},
        {"currency with currency", amount(833300), amount(833300), true},
        {"currency with other currency", amount(833300), amount(833301), false},
        {"integers", FieldValue::integer(3), FieldValue::integer(4), false},
        {"integer with float", FieldValue::integer(22), FieldValue::floating(22.0), true},
        // Integers meet Floats as Floats: 2^53 + 1 becomes 2^53.
        {"integer as float", FieldValue::integer(9007199254740993), FieldValue::floating(9007199254740992.0),
         true},
        {"floats exactly", FieldValue::floating(0.1 + 0.2), FieldValue::floating(0.3), false},
        {"same date", FieldValue::date(DateValue{738000}), FieldValue::date(DateValue{738000}), true},
        {"other date", FieldValue::date(DateValue{738000}), FieldValue::date(DateValue{738001}), false},
        {"logicals", FieldValue::logical(true), FieldValue::logical(true), true},
        {"bytes", FieldValue::bytes("ab"), FieldValue::bytes("ac"), false},
    });
}

TEST(FieldValueEquality, ItalianAndCReadingsDiffer)
{
    {
        NumberLocaleGuard locale(QLocale::c());
        EXPECT_TRUE(valuesEqual(text("1,234.5"), FieldValue::floating(1234.5)));
        EXPECT_TRUE(valuesEqual(text("83.33"), amount(833300)));
        // In the C format the comma only groups, and a group of two digits is malformed, so the
        // text is refused rather than found unequal.
        EXPECT_THROW(valuesEqual(text("83,33"), amount(833300)), ConversionError);
    }
    {
        NumberLocaleGuard locale(NumberLocaleGuard::italian());
        EXPECT_TRUE(valuesEqual(text("83,33"), amount(833300)));
        // "1.234" is a thousand and more here, not one and a fraction.
        EXPECT_TRUE(valuesEqual(text("1.234"), FieldValue::integer(1234)));
    }
}

TEST(FieldValueEquality, UncomparableMixesFail)
{
    NumberLocaleGuard locale(NumberLocaleGuard::italian());
    struct Case {
        FieldValue a;
        FieldValue b;
        const char* message;
    };
    // The number's kind sets the target named in the message: text beside an Integer or a Float is
    // read as Double, beside a Currency as Currency. Empty text fails like any other unreadable
    // text and does not count as zero.
    const std::vector<Case> cases = {
        {text("iva"), FieldValue::integer(22),
         "Could not convert variant of type (String) into type (Double)"},
        {text("N1"), FieldValue::floating(22),
         "Could not convert variant of type (String) into type (Double)"},
        {text(""), FieldValue::integer(0), "Could not convert variant of type (String) into type (Double)"},
        {text("iva"), amount(220000), "Could not convert variant of type (String) into type (Currency)"},
        {FieldValue::date(DateValue{1}), FieldValue::integer(1),
         "Could not convert variant of type (Date) into type (Integer)"},
        {FieldValue::logical(true), text("True"),
         "Could not convert variant of type (Boolean) into type (String)"},
    };
    for (const auto& c : cases) {
        // The message must not depend on operand order: a date with an integer reports Date into
        // Integer even when the integer comes first.
        for (bool swapped : {false, true}) {
            try {
                // The result is discarded because only the throw matters; reaching the next
                // statement means that the pair was compared after all.
                swapped ? valuesEqual(c.b, c.a) : valuesEqual(c.a, c.b);
                ADD_FAILURE() << "no error for " << c.message;
            } catch (const ConversionError& e) {
                EXPECT_EQ(e.text(), QString::fromLatin1(c.message));
            }
        }
    }
    // Both values hold zero, so comparing the contents alone would call them equal; the differing
    // kinds must make it throw.
    EXPECT_THROW(valuesEqual(FieldValue::time(TimeValue{0}), FieldValue::date(DateValue{0})),
                 ConversionError);
}

} // namespace
} // namespace sostavo

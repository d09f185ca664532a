// Conversions of a field value to Currency, Float and Text, the regional reading of numbers and
// the conversion error texts.
#include "data/Errors.h"
#include "data/values/FieldValue.h"
#include "number_locale_guard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace sostavo
{
namespace
{

using testing::NumberLocaleGuard;

// Field values are converted with toFloat, toCurrency and toText, and the results are compared
// exactly, as doubles, ten-thousandth counts or strings, with no tolerance. Failing conversions
// run through errorText, which returns the text of the thrown Error, or a marker that matches no
// expected message when nothing is thrown. Parsing and writing numbers depend on the regional
// format, so tests that do either keep a NumberLocaleGuard in scope during the conversion. The
// last test joins both directions by reading written numbers back.
template <typename F> QString errorText(F&& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.text();
    }
    return QStringLiteral("<no error>");
}

TEST(FieldValueConversion, FailuresNameBothKinds)
{
    NumberLocaleGuard locale(NumberLocaleGuard::italian());
    // Builds the expected message from the kind held and the kind asked for, using the names
    // kindName gives: a Float target appears as Double and a Text target as String.
    const auto text = [](const char* from, const char* to) {
        return QStringLiteral("Could not convert variant of type (%1) into type (%2)")
            .arg(QLatin1String(from), QLatin1String(to));
    };
    // A default-constructed value is Null, and converting it fails instead of giving zero or an
    // empty text.
    const FieldValue null;
    EXPECT_EQ(errorText([&] { null.toFloat(); }), text("Null", "Double"));
    EXPECT_EQ(errorText([&] { null.toCurrency(); }), text("Null", "Currency"));
    EXPECT_EQ(errorText([&] { null.toText(); }), text("Null", "String"));

    const FieldValue word = FieldValue::text(QStringLiteral("iva"));
    EXPECT_EQ(errorText([&] { word.toFloat(); }), text("String", "Double"));
    EXPECT_EQ(errorText([&] { word.toCurrency(); }), text("String", "Currency"));

    EXPECT_EQ(errorText([&] { FieldValue::date(DateValue{738000}).toFloat(); }), text("Date", "Double"));
    EXPECT_EQ(errorText([&] { FieldValue::bytes(QByteArray("x")).toText(); }), text("Bytes", "String"));
    EXPECT_EQ(errorText([&] { FieldValue::logical(true).toCurrency(); }), text("Boolean", "Currency"));

    // The errors are ConversionErrors, so that callers can tell them from store failures.
    EXPECT_THROW(null.toFloat(), ConversionError);
}

TEST(FieldValueConversion, KindNames)
{
    using K = FieldValue::Kind;
    // These names end up in the conversion messages, so changing one changes the error texts
    // checked elsewhere; Text and Float are reported as String and Double.
    EXPECT_EQ(FieldValue::kindName(K::Null), "Null");
    EXPECT_EQ(FieldValue::kindName(K::Text), "String");
    EXPECT_EQ(FieldValue::kindName(K::Integer), "Integer");
    EXPECT_EQ(FieldValue::kindName(K::Float), "Double");
    EXPECT_EQ(FieldValue::kindName(K::Currency), "Currency");
}

TEST(FieldValueConversion, FloatToCurrencyIsNearestTenThousandthTiesToEven)
{
    struct Case {
        double value;
        std::int64_t count;
    };
    // The count is the value times 10000, rounded to a whole number: 83.33 gives 833300. The last
    // row gives 10^18, still inside the 64-bit range that ends near 9.22 × 10^18.
    const std::vector<Case> cases = {
        {83.33, 833300},
        {100.0, 1000000},
        {2.675, 26750}, // 2.67499999999999982… × 10000 lies just below 26750 but rounds to it
        {0.03125, 312}, // exact half: 312.5 goes to the even 312
        {0.09375, 938}, // exact half: 937.5 goes to the even 938
        {-0.03125, -312},
        {-83.33335, -833333}, // the double lies just below the half in magnitude
        {1.0e14, 1000000000000000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FieldValue::floating(c.value).toCurrency().count(), c.count) << c.value;
}

TEST(FieldValueConversion, IntegerToCurrencyIsExact)
{
    EXPECT_EQ(FieldValue::integer(22).toCurrency().count(), 220000);
    // The product needs more bits than a double's 53, so this row would fail if the integer were
    // scaled in double precision.
    EXPECT_EQ(FieldValue::integer(-922337203685477).toCurrency().count(), -9223372036854770000);
}

TEST(FieldValueConversion, NumbersBeyondTheCurrencyRangeAreInvalidOperations)
{
    const QString invalid = QStringLiteral("Invalid floating point operation");
    // This is the first whole amount past the range: times 10000 it is 9223372036854780000, above
    // the largest count 9223372036854775807. The amount one lower still fits.
    EXPECT_EQ(errorText([] { FieldValue::integer(922337203685478).toCurrency(); }), invalid);
    EXPECT_EQ(errorText([] { FieldValue::floating(1e300).toCurrency(); }), invalid);
    EXPECT_EQ(errorText([] { FieldValue::floating(std::nan("")).toCurrency(); }), invalid);
    EXPECT_EQ(errorText([] { FieldValue::floating(-INFINITY).toCurrency(); }), invalid);
    // 2^63 ten-thousandths is one past the largest count.
    EXPECT_EQ(errorText([] { FieldValue::floating(0x1p63 / 10000).toCurrency(); }), invalid);
}

TEST(FieldValueConversion, CurrencyToFloatIsTheNearestDouble)
{
    // The expected literals are themselves the doubles nearest to the decimals, so exact
    // comparison holds only if the division by 10000 is rounded correctly.
    EXPECT_EQ(FieldValue::currency(Currency::fromCount(833333)).toFloat(), 83.3333);
    EXPECT_EQ(FieldValue::currency(Currency::fromCount(1220000)).toFloat(), 122.0);
    EXPECT_EQ(FieldValue::currency(Currency::fromCount(-5)).toFloat(), -0.0005);
    // Counts beyond 2^53 are no exact doubles: still the double nearest the decimal amount.
    EXPECT_EQ(FieldValue::currency(Currency::fromCount(922337203685477581)).toFloat(), 92233720368547.7581);
    // The smallest count has no positive counterpart in 64 bits, so a conversion that negates
    // first and divides afterwards would overflow here.
    EXPECT_EQ(FieldValue::currency(Currency::fromCount(std::numeric_limits<std::int64_t>::min())).toFloat(),
              -922337203685477.5808);
    EXPECT_EQ(FieldValue::integer(-7).toFloat(), -7.0);
}

TEST(FieldValueConversion, TextToCurrencyReadsTheDigitsExactly)
{
    NumberLocaleGuard locale(NumberLocaleGuard::italian());
    struct Case {
        const char* text;
        std::int64_t count;
    };
    // Digits after the fourth decimal decide the rounding, once the exponent has been applied.
    // 0,00015 is 1.5 counts and 0,00025 is 2.5, and both go to the even 2; 15e-5 is the same 1.5
    // written with an exponent. The two rows ending in 5808 and 5807 are the exact ends of the
    // range.
    const std::vector<Case> cases = {
        {"83,33", 833300},
        {"22", 220000},
        {" -4,125 ", -41250},
        {"1.234,5", 12345000},
        {"83,33333", 833333},
        {"0,00015", 2}, // exact half goes to the even count
        {"0,00025", 2},
        {"0,000251", 3}, // any digit beyond the half tips it
        {"-0,00015", -2},
        {"1,00005", 10000},
        {"0,00004999999999999999999999", 0},
        {"92233720368547,7581", 922337203685477581},
        {"-922337203685477,5808", std::numeric_limits<std::int64_t>::min()},
        {"922337203685477,5807", std::numeric_limits<std::int64_t>::max()},
        {"1,5e3", 15000000},
        {"5E-5", 0}, // 0.00005: half of the last place, to the even 0
        {"15e-5", 2},
        {"0,000000000000000000000000001", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FieldValue::text(QString::fromLatin1(c.text)).toCurrency().count(), c.count) << c.text;

    // Going through a double would have given other counts for these.
    EXPECT_NE(FieldValue::floating(92233720368547.7581).toCurrency().count(), 922337203685477581);
    // Neither 1.00005 nor 0.00015 is exactly a double, so the tie is already lost before rounding
    // and the even count is no longer chosen.
    EXPECT_NE(FieldValue::floating(1.00005).toCurrency().count(), 10000);
    EXPECT_NE(FieldValue::floating(0.00015).toCurrency().count(), 2);
}

TEST(FieldValueConversion, TextBeyondTheCurrencyRangeIsNoCurrency)
{
    // The comma must be the decimal sign here. In the C format the first two texts would be
    // refused as badly grouped, with the same message, and the range limit would go untested.
    NumberLocaleGuard locale(NumberLocaleGuard::italian());
    // The first two texts lie one count beyond either end of the range. Text that is too large
    // reports a failed conversion, unlike an Integer or Float that is too large, which reports an
    // invalid operation.
    for (const char* text :
         {"922337203685477,5808", "-922337203685477,5809", "1e20", "99999999999999999999999"}) {
        EXPECT_EQ(errorText([&] { FieldValue::text(QString::fromLatin1(text)).toCurrency(); }),
                  "Could not convert variant of type (String) into type (Currency)")
            << text;
    }
}

struct ReadingCase {
    const char* text;
    double value;
};

TEST(FieldValueConversion, TextIsReadInTheItalianRegionalFormat)
{
    NumberLocaleGuard locale(NumberLocaleGuard::italian());
    // Surrounding blanks, a leading plus, leading zeros and a missing digit run on one side of the
    // comma are accepted. A point only groups, so 1.500 is fifteen hundred, not one and a half.
    const std::vector<ReadingCase> cases = {
        {"83,33", 83.33},         {"22", 22.0},      {"  -2,5  ", -2.5}, {"+7", 7.0},  {"1.234,5", 1234.5},
        {"1.234.567", 1234567.0}, {"1.500", 1500.0}, {",5", 0.5},        {"5,", 5.0},  {"1,5e3", 1500.0},
        {"1,5E-2", 0.015},        {"-1e+2", -100.0}, {"0,1", 0.1},       {"007", 7.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FieldValue::text(QString::fromLatin1(c.text)).toFloat(), c.value) << c.text;
}

TEST(FieldValueConversion, TextIsReadInTheCRegionalFormat)
{
    NumberLocaleGuard locale(QLocale::c());
    // Comma and point trade roles compared with the Italian format: 1,000 is a thousand here.
    const std::vector<ReadingCase> cases = {
        {"83.33", 83.33}, {"1,234.5", 1234.5}, {"1.5e3", 1500.0}, {" -0.25", -0.25}, {"1,000", 1000.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FieldValue::text(QString::fromLatin1(c.text)).toFloat(), c.value) << c.text;
}

TEST(FieldValueConversion, TextsThatAreNoNumberFail)
{
    struct Case {
        QLocale locale;
        const char* text;
    };
    // Each row names its own format, since the same text may be valid in one and not in the other:
    // 1,5 fails under C because a group needs three digits, yet it is a number in Italian. Text
    // beyond the double range fails too, rather than turning into infinity.
    const std::vector<Case> cases = {
        {NumberLocaleGuard::italian(), "1.5"}, // grouping in the wrong place, no decimal "."
        {NumberLocaleGuard::italian(), "1.23,4"},
        {NumberLocaleGuard::italian(), "1,2,3"},
        {NumberLocaleGuard::italian(), "1.234e3"}, // grouping and exponent do not mix
        {NumberLocaleGuard::italian(), ""},
        {NumberLocaleGuard::italian(), "   "},
        {NumberLocaleGuard::italian(), "iva"},
        {NumberLocaleGuard::italian(), "22a"},
        {NumberLocaleGuard::italian(), "1e"},
        {NumberLocaleGuard::italian(), "e5"},
        {NumberLocaleGuard::italian(), "--1"},
        {NumberLocaleGuard::italian(), ","},
        {NumberLocaleGuard::italian(), "1 000"},
        {NumberLocaleGuard::italian(), "1e999"}, // beyond the double range
        {QLocale::c(), "1,5"},
        {QLocale::c(), "83,33"},
    };
    for (const auto& c : cases) {
        // The guard is made inside the loop so that each row is read in its own format.
        NumberLocaleGuard locale(c.locale);
        EXPECT_EQ(errorText([&] { FieldValue::text(QString::fromLatin1(c.text)).toFloat(); }),
                  "Could not convert variant of type (String) into type (Double)")
            << c.text << " in " << c.locale.name().toStdString();
    }
}

TEST(FieldValueConversion, ToTextUsesTheRegionalDecimalSeparator)
{
    struct Case {
        FieldValue value;
        const char* italian;
        const char* c;
    };
    // Floats are written with at most fifteen significant digits, so 100 / 1.2 stops after
    // thirteen decimals and two thirds ends in a rounded 7. Very large or small ones take an
    // exponent with a capital E and no plus sign. Currency keeps every digit it has but drops
    // trailing zeros, so 833300 gives 83,33. No grouping is written, and Text comes back
    // unchanged, trailing blank included.
    const std::vector<Case> cases = {
        {FieldValue::integer(-42), "-42", "-42"},
        {FieldValue::floating(83.33), "83,33", "83.33"},
        {FieldValue::floating(0.1), "0,1", "0.1"},
        {FieldValue::floating(100.0), "100", "100"},
        {FieldValue::floating(-0.5), "-0,5", "-0.5"},
        {FieldValue::floating(1.0 / 3.0), "0,333333333333333", "0.333333333333333"},
        {FieldValue::floating(2.0 / 3.0), "0,666666666666667", "0.666666666666667"},
        {FieldValue::floating(100.0 / 1.2), "83,3333333333333", "83.3333333333333"},
        {FieldValue::floating(123456789012345.0), "123456789012345", "123456789012345"},
        {FieldValue::floating(0.00001), "0,00001", "0.00001"},
        {FieldValue::floating(1.5e-7), "1,5E-7", "1.5E-7"},
        {FieldValue::floating(1e20), "1E20", "1E20"},
        {FieldValue::floating(0.0), "0", "0"},
        {FieldValue::currency(Currency::fromCount(220000)), "22", "22"},
        {FieldValue::currency(Currency::fromCount(833333)), "83,3333", "83.3333"},
        {FieldValue::currency(Currency::fromCount(833300)), "83,33", "83.33"},
        {FieldValue::currency(Currency::fromCount(-5000)), "-0,5", "-0.5"},
        {FieldValue::currency(Currency::fromCount(std::numeric_limits<std::int64_t>::min())),
         "-922337203685477,5808", "-922337203685477.5808"},
        {FieldValue::text(QStringLiteral("22 ")), "22 ", "22 "},
    };
    // The values are built before either guard exists and each is written under both formats, so
    // the separator has to be chosen when toText runs, not when the value is made.
    for (const auto& c : cases) {
        {
            NumberLocaleGuard locale(NumberLocaleGuard::italian());
            EXPECT_EQ(c.value.toText(), QString::fromLatin1(c.italian));
        }
        {
            NumberLocaleGuard locale(QLocale::c());
            EXPECT_EQ(c.value.toText(), QString::fromLatin1(c.c));
        }
    }
}

TEST(FieldValueConversion, TextOfANumberReadsBackAsTheSameNumber)
{
    // Writing and reading must share one format: 83.3333 written with a point would be refused by
    // the Italian reading as bad grouping.
    NumberLocaleGuard locale(NumberLocaleGuard::italian());
    // The last count has eighteen digits, more than a double can carry, so it survives only if
    // neither direction passes through one.
    for (std::int64_t count : {std::int64_t(833333), std::int64_t(-1), std::int64_t(922337203685477581)}) {
        const FieldValue amount = FieldValue::currency(Currency::fromCount(count));
        EXPECT_EQ(FieldValue::text(amount.toText()).toCurrency().count(), count);
    }
    // These doubles come from decimals of at most fifteen significant digits, which toText writes
    // in full. A value such as one third would not return as the same double. The last one also
    // takes the exponent form both ways, as 1,5E-7.
    for (double d : {83.33, 0.015, -1234.5678, 1.5e-7}) {
        EXPECT_EQ(FieldValue::text(FieldValue::floating(d).toText()).toFloat(), d);
    }
}

} // namespace
} // namespace sostavo

// Recomputing the gross price of one record, from the net price or by separating the old VAT.
#include "data/Errors.h"
#include "fake_record.h"
#include "pricing/GrossPrice.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace sostavo
{
namespace
{

using testing::FakeRecord;

const QString Net = QStringLiteral("Prezzounitario");
const QString Gross = QStringLiteral("Prezzoivato");

Currency rate(double percent)
{
    return FieldValue::floating(percent).toCurrency();
}
FieldValue flt(double v)
{
    return FieldValue::floating(v);
}
FieldValue amount(std::int64_t count)
{
    return FieldValue::currency(Currency::fromCount(count));
}

// A field's kind in the fake table: Float, or BCD with a number of decimals.
struct FieldKind {
    std::optional<int> bcdDecimals;
};
const FieldKind FloatField{};
FieldKind bcd(int decimals)
{
    return FieldKind{decimals};
}

void addField(FakeRecord& record, const QString& name, FieldKind kind, const FieldValue& initial)
{
    if (kind.bcdDecimals)
        record.addBcdField(name, *kind.bcdDecimals, initial);
    else
        record.addFloatField(name, initial);
}

struct RecomputeCase {
    const char* what;
    PriceMode mode;
    FieldKind netKind;
    FieldValue net;
    FieldKind grossKind;
    FieldValue gross;
    double oldRate;
    double newRate;
    int decimals;
    std::vector<FakeRecord::Write> expectedWrites; // as passed to the store, in order
    FieldValue finalNet;
    FieldValue finalGross;
};

void check(const RecomputeCase& c)
{
    SCOPED_TRACE(c.what);
    FakeRecord record;
    addField(record, Net, c.netKind, c.net);
    addField(record, Gross, c.grossKind, c.gross);

    Recompute(record, Net, Gross, rate(c.newRate), rate(c.oldRate), c.decimals, c.mode);

    ASSERT_EQ(record.writes().size(), c.expectedWrites.size());
    for (std::size_t i = 0; i < c.expectedWrites.size(); ++i) {
        EXPECT_EQ(record.writes()[i].field, c.expectedWrites[i].field) << "write " << i;
        EXPECT_EQ(record.writes()[i].value, c.expectedWrites[i].value)
            << "write " << i << ": " << record.writes()[i].value.toText().toStdString();
    }
    EXPECT_EQ(record.ReadField(Net), c.finalNet);
    EXPECT_EQ(record.ReadField(Gross), c.finalGross);
    // The record is left in edit state for the caller to post.
    EXPECT_EQ(record.postCount(), 0);
    EXPECT_TRUE(record.IsEditing());
}

TEST(GrossPrice, Multipliers)
{
    EXPECT_EQ(exactMultiplierOf(rate(22)), 12200.0L);
    EXPECT_EQ(exactMultiplierOf(rate(4.125)), 10412.5L);
    EXPECT_EQ(multiplierOf(rate(22)).count(), 12200);
    EXPECT_EQ(multiplierOf(rate(4.125)).count(), 10412);  // tie to even, down
    EXPECT_EQ(multiplierOf(rate(4.1267)).count(), 10413); // 10412.67
    EXPECT_EQ(multiplierOf(rate(4.135)).count(), 10414);  // tie to even, up (10413.5)
    EXPECT_EQ(multiplierOf(rate(-100)).count(), 0);
    EXPECT_EQ(multiplierOf(rate(0)).count(), 10000);
}

TEST(GrossPrice, FromNet)
{
    const std::vector<RecomputeCase> cases = {
        {"net 100 at 22 %",
         PriceMode::FromNet,
         FloatField,
         flt(100),
         FloatField,
         flt(120),
         20,
         22,
         2,
         {{Gross, amount(1220000)}, {Gross, flt(122)}},
         flt(100),
         flt(122)},
        {"net 81.97 at 22 %",
         PriceMode::FromNet,
         FloatField,
         flt(81.97),
         FloatField,
         flt(0),
         20,
         22,
         2,
         {{Gross, amount(1000034)}, {Gross, flt(100)}},
         flt(81.97),
         flt(100)},
        {"net 10 at 4.125 %, four decimals: the multiplier is 1.0412",
         PriceMode::FromNet,
         FloatField,
         flt(10),
         FloatField,
         flt(0),
         4,
         4.125,
         4,
         {{Gross, amount(104120)}, {Gross, flt(10.412)}},
         flt(10),
         flt(10.412)},
        {"blank net: the gross is only rounded",
         PriceMode::FromNet,
         FloatField,
         FieldValue(),
         FloatField,
         flt(98.765),
         20,
         22,
         2,
         {{Gross, flt(98.77)}},
         FieldValue(),
         flt(98.77)},
        {"new rate -100 %",
         PriceMode::FromNet,
         FloatField,
         flt(100),
         FloatField,
         flt(120),
         20,
         -100,
         2,
         {{Gross, amount(0)}, {Gross, flt(0)}},
         flt(100),
         flt(0)},
        {"BCD net and gross",
         PriceMode::FromNet,
         bcd(4),
         amount(1000000),
         bcd(4),
         amount(0),
         20,
         22,
         2,
         {{Gross, amount(1220000)}, {Gross, flt(122)}},
         amount(1000000),
         amount(1220000)},
        // The rounding reads back what the two-decimal field made of 10.4120: 10.41.
        {"gross field with two decimals is re-read",
         PriceMode::FromNet,
         FloatField,
         flt(10),
         bcd(2),
         amount(0),
         4,
         4.125,
         4,
         {{Gross, amount(104120)}, {Gross, flt(10.41)}},
         flt(10),
         amount(104100)},
        {"net with more decimals than the gross field",
         PriceMode::FromNet,
         FloatField,
         flt(81.97),
         bcd(2),
         amount(0),
         20,
         22,
         4,
         {{Gross, amount(1000034)}, {Gross, flt(100)}},
         flt(81.97),
         amount(1000000)},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(GrossPrice, BySeparation)
{
    const std::vector<RecomputeCase> cases = {
        {"gross 121, net 100, 21 % to 22 %: net unchanged",
         PriceMode::Separation,
         FloatField,
         flt(100),
         FloatField,
         flt(121),
         21,
         22,
         2,
         {{Gross, amount(1220000)}, {Gross, flt(122)}},
         flt(100),
         flt(122)},
        {"gross 100, net 83.33, 20 % to 22 %: net rewritten",
         PriceMode::Separation,
         FloatField,
         flt(83.33),
         FloatField,
         flt(100),
         20,
         22,
         2,
         {{Gross, amount(1016666)}, {Gross, flt(101.67)}, {Net, flt(83.33)}},
         flt(83.33),
         flt(101.67)},
        {"4.125 % to 4.125 %, blank net, four decimals",
         PriceMode::Separation,
         FloatField,
         FieldValue(),
         FloatField,
         flt(100),
         4.125,
         4.125,
         4,
         {{Gross, amount(1000048)}, {Gross, flt(100.0048)}, {Net, flt(96.043)}},
         flt(96.043),
         flt(100.0048)},
        {"blank gross: nothing changes",
         PriceMode::Separation,
         FloatField,
         flt(50),
         FloatField,
         FieldValue(),
         20,
         22,
         2,
         {},
         flt(50),
         FieldValue()},
        {"blank gross and blank net",
         PriceMode::Separation,
         FloatField,
         FieldValue(),
         FloatField,
         FieldValue(),
         20,
         22,
         2,
         {},
         FieldValue(),
         FieldValue()},
        // A net with more decimals than d survives when it already matches N.
        {"net 83.3333 matches N",
         PriceMode::Separation,
         FloatField,
         flt(83.3333),
         FloatField,
         flt(100),
         20,
         22,
         2,
         {{Gross, amount(1016666)}, {Gross, flt(101.67)}},
         flt(83.3333),
         flt(101.67)},
        {"net matching N at four decimals",
         PriceMode::Separation,
         FloatField,
         flt(83.33334),
         FloatField,
         flt(100),
         20,
         22,
         2,
         {{Gross, amount(1016666)}, {Gross, flt(101.67)}},
         flt(83.33334),
         flt(101.67)},
        // A Currency gross divides to a Currency; the same amounts result.
        {"BCD fields",
         PriceMode::Separation,
         bcd(4),
         amount(833300),
         bcd(4),
         amount(1000000),
         20,
         22,
         2,
         {{Gross, amount(1016666)}, {Gross, flt(101.67)}, {Net, flt(83.33)}},
         amount(833300),
         amount(1016700)},
        // The two-decimal gross field keeps 101.67 of 101.6666, and that is what gets rounded.
        {"gross field with two decimals is re-read",
         PriceMode::Separation,
         FloatField,
         flt(83.33),
         bcd(2),
         amount(1000000),
         20,
         22,
         4,
         {{Gross, amount(1016666)}, {Gross, flt(101.67)}, {Net, flt(83.3333)}},
         flt(83.3333),
         amount(1016700)},
        // q = 100 ÷ 1.0412 = 96.04302…, N = 96.0430, which the stored 96.043 matches: kept.
        {"4.125 % to 22 %",
         PriceMode::Separation,
         FloatField,
         flt(96.043),
         FloatField,
         flt(100),
         4.125,
         22,
         2,
         {{Gross, amount(1171725)}, {Gross, flt(117.17)}},
         flt(96.043),
         flt(117.17)},
        {"22 % to 4.125 %: the new multiplier is used unrounded",
         PriceMode::Separation,
         FloatField,
         flt(100),
         FloatField,
         flt(122),
         22,
         4.125,
         4,
         {{Gross, amount(1041250)}, {Gross, flt(104.125)}},
         flt(100),
         flt(104.125)},
    };
    for (const auto& c : cases)
        check(c);
}

template <typename E>
QString errorText(FakeRecord& record, PriceMode mode, double oldRate, double newRate, int decimals)
{
    try {
        Recompute(record, Net, Gross, rate(newRate), rate(oldRate), decimals, mode);
    } catch (const E& e) {
        return e.text();
    }
    return QStringLiteral("<no error>");
}

TEST(GrossPrice, BlankGrossFromNetFailsTheConversionToFloat)
{
    FakeRecord record;
    record.addFloatField(Net, FieldValue());
    record.addFloatField(Gross, FieldValue());
    EXPECT_EQ(errorText<ConversionError>(record, PriceMode::FromNet, 20, 22, 2),
              "Could not convert variant of type (Null) into type (Double)");
    EXPECT_TRUE(record.writes().empty());
}

TEST(GrossPrice, OldRateMinusHundredFailsTheSeparation)
{
    struct Case {
        double gross;
        const char* message;
    };
    for (const Case& c :
         {Case{121, "Floating point division by zero"}, Case{0, "Invalid floating point operation"},
          Case{0.00004, "Invalid floating point operation"}}) {
        FakeRecord record;
        record.addFloatField(Net, flt(100));
        record.addFloatField(Gross, flt(c.gross));
        EXPECT_EQ(errorText<ArithmeticError>(record, PriceMode::Separation, -100, 22, 2), c.message)
            << c.gross;
        EXPECT_TRUE(record.writes().empty());
    }
}

TEST(GrossPrice, DecimalsOutsideZeroToTenAreRefusedBeforeAnyWrite)
{
    for (PriceMode mode : {PriceMode::FromNet, PriceMode::Separation}) {
        for (int d : {-1, 11}) {
            FakeRecord record;
            record.addFloatField(Net, flt(100));
            record.addFloatField(Gross, flt(121));
            EXPECT_EQ(errorText<Error>(record, mode, 21, 22, d),
                      QStringLiteral("Numero di decimali non valido: %1 (ammessi da 0 a 10)").arg(d));
            EXPECT_TRUE(record.writes().empty());
        }
    }
}

} // namespace
} // namespace sostavo

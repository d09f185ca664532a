// Recomputing the gross price of one record, from the net price or by separating the old VAT, or
// keeping the gross price and recomputing the net from it: a pure function of the two fields' values and
// storage rules. The rules here are the Paradox codec's own (encode, then decode), so a field keeps exactly
// what a table's field would.
#include "data/Errors.h"
#include "data/paradox/Codec.h"
#include "pricing/GrossPrice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <vector>

namespace sostavo
{
namespace
{

// Runs Recompute on in-memory prices and checks every value it hands to a field, in order, as well
// as what the fields hold at the end. Each table row goes through check(), which builds two
// TestFields sharing one log, stores the starting values and passes the fields' storage rules to
// Recompute; those rules append to the log. The failure tests wrap the same call in failureOf(),
// which turns an exception into a comparable Failure, and the length of the log then tells how far
// the run got. The last test replaces the tables with random prices and compares the net with
// plain double arithmetic.
const QString Net = QStringLiteral("Prezzounitario");
const QString Gross = QStringLiteral("Prezzoivato");

// The percentage passes through the same conversion to Currency as a price does, so a rate is a
// count too: 4.125 becomes 41250.
Currency rate(double percent)
{
    return FieldValue::floating(percent).toCurrency();
}
FieldValue flt(double v)
{
    return FieldValue::floating(v);
}
// Takes ten-thousandths, not units: amount(1220000) is 122.0000 and amount(3) is 0.0003.
FieldValue amount(std::int64_t count)
{
    return FieldValue::currency(Currency::fromCount(count));
}

// A field's kind: floating point ($), or BCD (#) with a number of decimals.
struct FieldKind {
    // Empty selects a floating-point field, so a default FieldKind is one. Zero is a value like
    // any other here and means BCD without decimals.
    std::optional<int> bcdDecimals;
};
const FieldKind FloatField{};
FieldKind bcd(int decimals)
{
    return FieldKind{decimals};
}

// The meaning of sizeByte depends on the type: bcd(2) gives a Bcd field with sizeByte 2 and width
// 17, so sizeByte holds the decimals, while FloatField gives a Money field with both at 8.
paradox::FieldDef fieldDef(const QString& name, FieldKind kind)
{
    paradox::FieldDef field;
    field.name = name;
    field.type = kind.bcdDecimals ? paradox::FieldType::Bcd : paradox::FieldType::Money;
    field.sizeByte = kind.bcdDecimals ? *kind.bcdDecimals : 8;
    field.width = kind.bcdDecimals ? 17 : 8;
    return field;
}

// The numeric fields need a codec only because encoding and decoding take one. The static shared
// pointer is built on the first call and keeps the codec alive, so the returned reference stays
// valid for the rest of the run.
const paradox::TextCodec& ansiCodec()
{
    static const auto codec = [] {
        paradox::TableHeader header;
        header.fileVersion = 0x0C;
        header.sortOrderName = QStringLiteral("ANSIINTL");
        header.dosCodePage = 1252;
        return paradox::TextCodec::forHeader(header);
    }();
    return *codec;
}

// What a value passed to a field's storage rule.
struct Write {
    QString field;
    FieldValue value; // as handed to the field, before it stored it
    friend bool operator==(const Write&, const Write&) = default;
};

// One field of the record: the codec's storage rule for its kind, which logs what it is handed.
struct TestField {
    // The rule captures this and the address of the caller's vector, so a TestField must stay
    // where it was built, and the log must outlive each call of the rule. A copy would carry a
    // rule that still uses the def of the object it was copied from.
    TestField(const QString& name, FieldKind kind, std::vector<Write>& log)
        : def(fieldDef(name, kind)), rule([this, log = &log](const FieldValue& value) {
              // Logged before storing, so a value the field refuses is counted too: the row with a
              // gross too wide for its field expects one store although encoding it throws.
              log->push_back(Write{def.name, value});
              // Recompute goes on with what the field kept, not with what it was handed: of
              // 10.4120 a bcd(2) field gives back 10.41, and that is the number rounded next.
              return stored(value);
          })
    {
    }
    // Encodes the value to the field's bytes and reads them back, without logging. This lets the
    // tests prepare starting values and work out final ones while the log holds only what
    // Recompute did.
    FieldValue stored(const FieldValue& value) const
    {
        // The table name serves the error texts: "prova.DB" comes back in the message expected for
        // a value too wide for its field.
        const QByteArray bytes = paradox::encodeField(def, value, ansiCodec(), QStringLiteral("prova.DB"));
        return paradox::decodeField(def, reinterpret_cast<const unsigned char*>(bytes.constData()),
                                    ansiCodec());
    }
    paradox::FieldDef def;
    StorageRule rule;
};

// The tables fill this by position, so the order of the members is part of each row. A member
// added or moved in the middle shifts all the values after it.
struct RecomputeCase {
    const char* what;
    PriceMode mode;
    FieldKind netKind;
    // The value before storage; check() first passes it through the field, and Recompute sees the
    // result.
    FieldValue net;
    FieldKind grossKind;
    FieldValue gross;
    // Both rates are percentages. The old one comes first here, whereas Recompute takes the new
    // one first; check() swaps them.
    double oldRate;
    double newRate;
    int decimals;
    std::vector<Write> expectedWrites; // as handed to the fields, in order
    // What the field holds once the returned write has been stored in it, or its starting value
    // when nothing is returned for it. A gross handed 10.41 as a float ends in a bcd(2) field as
    // amount(104100).
    FieldValue finalNet;
    FieldValue finalGross;
};

// The last value each field is handed, which is what the caller must write into it.
PriceWrites lastWrites(const std::vector<Write>& writes)
{
    // Both members start empty and stay so for a field no write names. A later write replaces an
    // earlier one, so gross 122.0000 followed by gross 122 leaves the float 122 as gross and no
    // net. Any name other than Net counts as the gross.
    PriceWrites last;
    for (const Write& write : writes)
        (write.field == Net ? last.net : last.gross) = write.value;
    return last;
}

// Checks a case in three ways: the sequence of values handed to the fields, the pair Recompute
// returns, and the contents of both fields after storing that pair.
void check(const RecomputeCase& c)
{
    SCOPED_TRACE(c.what);
    // One log for both fields keeps the order between them as well, which the separation rows rely
    // on: gross, gross, then net. It is declared before the fields because their rules point to
    // it.
    std::vector<Write> log;
    const TestField net(Net, c.netKind, log);
    const TestField gross(Gross, c.grossKind, log);
    // The record holds what its fields made of the starting values.
    const FieldValue netBefore = net.stored(c.net);
    // Uses stored() and not the rule, so the log is still empty when Recompute starts.
    const FieldValue grossBefore = gross.stored(c.gross);

    const PriceWrites writes = Recompute(netBefore, grossBefore, PriceStorage{net.rule, gross.rule},
                                         rate(c.newRate), rate(c.oldRate), c.decimals, c.mode);

    // An ASSERT, because the loop below indexes the log by the number of expected writes and would
    // run past the end of a shorter one.
    ASSERT_EQ(log.size(), c.expectedWrites.size());
    for (std::size_t i = 0; i < c.expectedWrites.size(); ++i) {
        EXPECT_EQ(log[i].field, c.expectedWrites[i].field) << "write " << i;
        EXPECT_EQ(log[i].value, c.expectedWrites[i].value)
            << "write " << i << ": " << log[i].value.toText().toStdString();
    }
    // Recompute stores nothing itself: it returns the last value each field was handed, and an
    // empty member means that the caller leaves that field alone.
    EXPECT_EQ(writes, lastWrites(c.expectedWrites));
    EXPECT_EQ(writes.net ? net.stored(*writes.net) : netBefore, c.finalNet);
    EXPECT_EQ(writes.gross ? gross.stored(*writes.gross) : grossBefore, c.finalGross);
}

// A multiplier is 1 + rate ÷ 100 counted in ten-thousandths: 22 % gives 10000 + 2200 = 12200. The
// exact one keeps the half count of 4.125 %, and the rounded one has to be a whole count.
TEST(GrossPrice, Multipliers)
{
    EXPECT_EQ(exactMultiplierOf(rate(22)), 12200.0L);
    EXPECT_EQ(exactMultiplierOf(rate(4.125)), 10412.5L);
    // Halves go to the even count here, unlike the rounding of prices to their decimals, where
    // they go away from zero.
    EXPECT_EQ(multiplierOf(rate(22)).count(), 12200);
    EXPECT_EQ(multiplierOf(rate(4.125)).count(), 10412);  // tie to even, down
    EXPECT_EQ(multiplierOf(rate(4.1267)).count(), 10413); // 10412.67
    EXPECT_EQ(multiplierOf(rate(4.135)).count(), 10414);  // tie to even, up (10413.5)
    // A zero multiplier is an ordinary result at this point. It leads to an error only when a
    // price is divided by it, as the tests of the -100 % rate show.
    EXPECT_EQ(multiplierOf(rate(-100)).count(), 0);
    EXPECT_EQ(multiplierOf(rate(0)).count(), 10000);
}

// The gross is handed two values: the net times the rounded multiplier as a Currency, then what
// the field kept of it, rounded to the decimals, as a float. For 81.97 at 22 % that is 100.0034,
// count 1000034, then 100. A blank net skips the first step, so the existing gross 98.765 is only
// rounded to 98.77. The net is not handed anything.
TEST(GrossPrice, FromNet)
{
    // In the last row the field's two decimals decide and not the four asked for: 100.0034 is kept
    // as 100.00, so rounding to four decimals gives 100.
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

// The old VAT is taken out first, giving a net N of four decimals, and the new gross comes from N,
// not from the unrounded quotient. From 20 % to 22 %, 100 ÷ 1.2 gives N = 83.3333, and 83.3333 ×
// 1.22 = 101.666626 gives count 1016666; the unrounded quotient would give 1016667. Rounding to
// two decimals then makes 101.67. The net is handed a value last, and only if the stored one
// differs from N.
TEST(GrossPrice, BySeparation)
{
    // The stored net is compared as a Currency: 83.33334 becomes 83.3333 and is kept, while 83.33
    // differs and is written again. The old multiplier is rounded and the new one is not, so equal
    // rates need not give the gross back: at 4.125 %, 100 ÷ 1.0412 gives 96.0430, and × 1.04125
    // that is 100.0048.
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

// Keeping the gross price: one record per row, the net as handed to its field (always a Float)
// and as the field keeps it.
struct KeepGrossCase {
    const char* what;
    FieldKind netKind;
    FieldValue net;
    FieldKind grossKind;
    FieldValue gross;
    // There is no old rate in a row, since the net expected here follows from the gross and the
    // new rate alone.
    double newRate;
    int decimals;
    // The value before the net field converts it: 81.9672 is handed to a bcd(2) field, which keeps
    // 81.97, and that is the row's finalNet.
    double netWritten;
    FieldValue finalNet;
};

// The net is rounded twice. The gross, taken as a Currency, is divided by the rounded multiplier
// to give N at four decimals, with halves to the even count; N is then rounded to the decimals
// asked for, with halves away from zero. So 3.05 ÷ 1.22 = 2.5 becomes 3 at no decimals, while at
// four or more decimals the second step changes nothing.
TEST(GrossPrice, KeepingTheGross)
{
    // The four BCD rows at 100 % halve a small count and land on a half: 3 gives 1.5 and becomes
    // 2, 1 gives 0.5 and becomes 0, 5 gives 2.5 and becomes 2, 7 gives 3.5 and becomes 4.
    const std::vector<KeepGrossCase> cases = {
        // 100 ÷ 1.22 = 81.967213…: N = 81.9672, kept whole from four decimals on.
        {"gross 100 at 22 %, d = 0", FloatField, flt(80), FloatField, flt(100), 22, 0, 82, flt(82)},
        {"gross 100 at 22 %, d = 1", FloatField, flt(80), FloatField, flt(100), 22, 1, 82, flt(82)},
        {"gross 100 at 22 %, d = 2", FloatField, flt(80), FloatField, flt(100), 22, 2, 81.97, flt(81.97)},
        {"gross 100 at 22 %, d = 3", FloatField, flt(80), FloatField, flt(100), 22, 3, 81.967, flt(81.967)},
        {"gross 100 at 22 %, d = 4", FloatField, flt(80), FloatField, flt(100), 22, 4, 81.9672, flt(81.9672)},
        {"gross 100 at 22 %, d = 7", FloatField, flt(80), FloatField, flt(100), 22, 7, 81.9672, flt(81.9672)},
        {"gross 100 at 22 %, d = 10", FloatField, flt(80), FloatField, flt(100), 22, 10, 81.9672,
         flt(81.9672)},
        // Halves at the decimal the net is rounded to go away from zero.
        {"tie at d = 0: 3.05 ÷ 1.22 = 2.5", FloatField, flt(0), FloatField, flt(3.05), 22, 0, 3, flt(3)},
        {"negative tie at d = 0", FloatField, flt(0), FloatField, flt(-3.05), 22, 0, -3, flt(-3)},
        {"tie at d = 1: 0.305 ÷ 1.22 = 0.25", FloatField, flt(0), FloatField, flt(0.305), 22, 1, 0.3,
         flt(0.3)},
        {"tie at d = 2: 0.1375 ÷ 1.1 = 0.125", FloatField, flt(0), FloatField, flt(0.1375), 10, 2, 0.13,
         flt(0.13)},
        {"tie at d = 3: 3.65 ÷ 1.21 = 3.0165", FloatField, flt(0), FloatField, flt(3.65), 21, 3, 3.017,
         flt(3.017)},
        {"negative tie at d = 3", FloatField, flt(0), FloatField, flt(-3.65), 21, 3, -3.017, flt(-3.017)},
        // 0.0625 is exact in binary, but the half-unit added at three decimals is the extended
        // number nearest 0.0005, just below it: the sum stays under 0.063.
        {"0.125 ÷ 2 = 0.0625 at d = 3", FloatField, flt(0), FloatField, flt(0.125), 100, 3, 0.062,
         flt(0.062)},
        // The double nearest 2.675 lies below it, and the net follows it down.
        {"3.2635 ÷ 1.22 = 2.675 at d = 2", FloatField, flt(0), FloatField, flt(3.2635), 22, 2, 2.67,
         flt(2.67)},
        // From four decimals on the net is N itself; a half ten-thousandth of the quotient goes to
        // the even count.
        {"BCD gross, 0.0003 ÷ 2 at d = 4", FloatField, flt(1), bcd(4), amount(3), 100, 4, 0.0002,
         flt(0.0002)},
        {"BCD gross, 0.0001 ÷ 2 at d = 10", FloatField, flt(1), bcd(4), amount(1), 100, 10, 0, flt(0)},
        {"BCD gross, 0.0005 ÷ 2 at d = 6", FloatField, flt(1), bcd(4), amount(5), 100, 6, 0.0002,
         flt(0.0002)},
        {"BCD gross, 0.0007 ÷ 2 at d = 8", FloatField, flt(1), bcd(4), amount(7), 100, 8, 0.0004,
         flt(0.0004)},
        // The gross is divided by the multiplier rounded to four decimals: 104.12 ÷ 1.0412, not
        // ÷ 1.04125 (99.9952).
        {"4.125 %: the rounded multiplier", FloatField, flt(0), FloatField, flt(104.12), 4.125, 4, 100,
         flt(100)},
        // A Float gross is taken to four decimals before the division.
        {"gross with more than four decimals", FloatField, flt(0), FloatField, flt(122.00004), 22, 4, 100,
         flt(100)},
        {"rate 0: the net is the gross, rounded", FloatField, flt(0), FloatField, flt(98.765), 0, 2, 98.77,
         flt(98.77)},
        {"a negative rate", FloatField, flt(1), FloatField, flt(10), -50, 2, 20, flt(20)},
        {"blank net", FloatField, FieldValue(), FloatField, flt(122), 22, 2, 100, flt(100)},
        // The net is written even when it already holds its new value.
        {"net already right", FloatField, flt(100), FloatField, flt(122), 22, 2, 100, flt(100)},
        {"net field with two decimals keeps two", bcd(2), amount(0), FloatField, flt(100), 22, 4, 81.9672,
         amount(819700)},
        {"BCD gross field", FloatField, flt(0), bcd(2), amount(1016700), 22, 2, 83.34, flt(83.34)},
    };
    for (const KeepGrossCase& c : cases) {
        // The gross field ends as it started: what it made of the starting value.
        std::vector<Write> unused;
        // Only stored() is called on this temporary, so its rule never runs and the vector stays
        // empty.
        const FieldValue grossKept = TestField(Gross, c.grossKind, unused).stored(c.gross);
        // The expected list holds a single write, to the net, so check() fails if the gross is
        // handed anything. One old rate, 20, serves all the rows.
        check(RecomputeCase{c.what,
                            PriceMode::KeepGross,
                            c.netKind,
                            c.net,
                            c.grossKind,
                            c.gross,
                            20,
                            c.newRate,
                            c.decimals,
                            {{Net, flt(c.netWritten)}},
                            c.finalNet,
                            grossKept});
    }
}

// How a recomputation ended: the field it blamed and the text and kind of the original error,
// or the text of an error that blamed no field.
struct Failure {
    // Empty when the error names no field, and also when there was no error; the text tells the
    // two apart.
    std::optional<PriceField> field;
    QString text;
    // The three flags record the class of the nested original error, so they stay false for an
    // error that blames no field.
    bool conversion = false;
    bool arithmetic = false;
    bool store = false;
    friend bool operator==(const Failure&, const Failure&) = default;
};

// GoogleTest finds this overload through the namespace of Failure and uses it when a comparison
// fails. A missing field prints as -1.
void PrintTo(const Failure& failure, std::ostream* out)
{
    *out << "field " << (failure.field ? static_cast<int>(*failure.field) : -1) << ", \""
         << failure.text.toStdString() << "\"" << (failure.conversion ? ", conversion" : "")
         << (failure.arithmetic ? ", arithmetic" : "") << (failure.store ? ", store" : "");
}

// Runs the call and reduces its outcome to a value that EXPECT_EQ can compare. An exception of a
// type not caught here passes through and fails the test.
Failure failureOf(const std::function<void()>& recompute)
{
    Failure failure;
    try {
        recompute();
        // Reached only when nothing was thrown. The marker lets a row expect success through the
        // same comparison as an error.
        failure.text = QStringLiteral("<no error>");
    } catch (const PriceFieldError& error) {
        failure.field = error.field();
        try {
            // The class of the original error shows only once it is thrown again. The wrapper must
            // therefore carry a nested exception: rethrow_nested() ends the program when there is
            // none.
            error.rethrow_nested();
        } catch (const Error& original) {
            failure.text = original.text();
            failure.conversion = dynamic_cast<const ConversionError*>(&original) != nullptr;
            failure.arithmetic = dynamic_cast<const ArithmeticError*>(&original) != nullptr;
            failure.store = dynamic_cast<const StoreError*>(&original) != nullptr;
            // The wrapper has to repeat the original text, so a caller that shows only the outer
            // error loses nothing.
            EXPECT_EQ(error.text(), original.text());
        }
    } catch (const Error& error) {
        // Errors not tied to a price land here, such as the refusal of the number of decimals;
        // field stays empty.
        failure.text = error.text();
    }
    return failure;
}

// The flags are given by position as conversion, arithmetic, store; arithmetic() below sets the
// second instead of the first.
Failure conversion(PriceField field, const char* text)
{
    return {field, QString::fromUtf8(text), true, false, false};
}
Failure arithmetic(PriceField field, const char* text)
{
    return {field, QString::fromUtf8(text), false, true, false};
}

// A field whose reading fails. The error must come out only if the recomputation needs that field:
// the rows saying "never read" pass this value and expect no error.
const FieldRead Unreadable = FieldRead::of([]() -> FieldValue {
    throw StoreError(QStringLiteral("Tabella \"prova.DB\": il valore decimale (BCD) è danneggiato"));
});

// The net field is a float in all these rows, the new rate is 22 % and the decimals are 2; a row
// varies only what its error depends on.
struct FailureCase {
    const char* what;
    PriceMode mode;
    FieldRead net;
    FieldRead gross;
    FieldKind grossKind;
    double oldRate;
    Failure expected;
    std::size_t stores; // values handed to the fields before the error, or in all
};

// Each row checks which field is blamed and, through the number of stores, at which step the run
// stopped.
TEST(GrossPrice, AnErrorNamesTheFieldItCameFrom)
{
    // For the rows in which an unusable field goes unnoticed because its value is not needed.
    const Failure none{std::nullopt, QStringLiteral("<no error>")};
    const Failure damaged{PriceField::Net,
                          QStringLiteral("Tabella \"prova.DB\": il valore decimale (BCD) è danneggiato"),
                          false, false, true};
    Failure damagedGross = damaged;
    damagedGross.field = PriceField::Gross;
    // 1e12 × 1.22 = 1220000000000 has thirteen integer digits, one more than the message allows
    // for the bcd(20) gross of that row.
    const Failure tooWide{PriceField::Gross,
                          QStringLiteral("Tabella \"prova.DB\", campo \"Prezzoivato\": il valore "
                                         "1220000000000.0000 ha più delle 12 cifre intere ammesse."),
                          false, false, true};

    // The store counts fix the order of the steps. The separation hands the gross both its values
    // before it looks at the net, so a bad net fails after 2 stores, while an unreadable gross or
    // a zero divisor fails after 0. With a blank gross it ends before the net matters.
    const std::vector<FailureCase> cases = {
        {"from net, both blank: the gross price cannot be rounded", PriceMode::FromNet, FieldValue(),
         FieldValue(), FloatField, 20,
         conversion(PriceField::Gross, "Could not convert variant of type (Null) into type (Double)"), 0},
        {"from net, a net that is no number", PriceMode::FromNet, FieldValue::text(QStringLiteral("abc")),
         flt(10), FloatField, 20,
         conversion(PriceField::Net, "Could not convert variant of type (String) into type (Double)"), 0},
        {"from net, a gross too wide for its field", PriceMode::FromNet, flt(1e12), flt(0), bcd(20), 20,
         tooWide, 1},
        {"from net, the net cannot be read", PriceMode::FromNet, Unreadable, flt(10), FloatField, 20, damaged,
         0},
        {"from net, a gross that cannot be read is never read", PriceMode::FromNet, flt(10), Unreadable,
         FloatField, 20, none, 2},
        {"from net, blank net: the gross is read", PriceMode::FromNet, FieldValue(), Unreadable, FloatField,
         20, damagedGross, 0},
        {"separation, old rate -100 %", PriceMode::Separation, flt(100), flt(121), FloatField, -100,
         arithmetic(PriceField::Gross, "Floating point division by zero"), 0},
        {"separation, a net that is no number", PriceMode::Separation,
         FieldValue::text(QStringLiteral("abc")), flt(120), FloatField, 20,
         conversion(PriceField::Net, "Could not convert variant of type (String) into type (Currency)"), 2},
        {"separation, the gross cannot be read", PriceMode::Separation, flt(100), Unreadable, FloatField, 20,
         damagedGross, 0},
        {"separation, blank gross: the net is never read", PriceMode::Separation, Unreadable, FieldValue(),
         FloatField, 20, none, 0},
        {"separation, the net is read", PriceMode::Separation, Unreadable, flt(120), FloatField, 20, damaged,
         2},
        {"keeping the gross, blank gross", PriceMode::KeepGross, flt(100), FieldValue(), FloatField, 20,
         conversion(PriceField::Gross, "Could not convert variant of type (Null) into type (Double)"), 0},
        {"keeping the gross, a gross that is no number", PriceMode::KeepGross, flt(100),
         FieldValue::text(QStringLiteral("abc")), FloatField, 20,
         conversion(PriceField::Gross, "Could not convert variant of type (String) into type (Double)"), 0},
        {"keeping the gross, the gross cannot be read", PriceMode::KeepGross, flt(100), Unreadable,
         FloatField, 20, damagedGross, 0},
        {"keeping the gross, the net is never read", PriceMode::KeepGross, Unreadable, flt(122), FloatField,
         20, none, 1},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Write> log;
        const TestField net(Net, FloatField, log);
        const TestField gross(Gross, c.grossKind, log);
        EXPECT_EQ(failureOf([&] {
                      Recompute(c.net, c.gross, PriceStorage{net.rule, gross.rule}, rate(22), rate(c.oldRate),
                                2, c.mode);
                  }),
                  c.expected);
        EXPECT_EQ(log.size(), c.stores);
    }
}

// The values just outside the range, -1 and 11, are refused in each mode. The prices used are
// valid, so the error can come only from the decimals, and it names no field.
TEST(GrossPrice, DecimalsOutsideZeroToTenAreRefusedBeforeAnyWrite)
{
    for (PriceMode mode : {PriceMode::FromNet, PriceMode::Separation, PriceMode::KeepGross}) {
        for (int d : {-1, 11}) {
            std::vector<Write> log;
            const TestField net(Net, FloatField, log);
            const TestField gross(Gross, FloatField, log);
            // The flags left out default to false: the refusal arrives as a plain error and not as
            // one wrapped for a field.
            const Failure refused{
                std::nullopt, QStringLiteral("Numero di decimali non valido: %1 (ammessi da 0 a 10)").arg(d)};
            EXPECT_EQ(failureOf([&] {
                          Recompute(flt(100), flt(121), PriceStorage{net.rule, gross.rule}, rate(22),
                                    rate(21), d, mode);
                      }),
                      refused);
            EXPECT_TRUE(log.empty());
        }
    }
}

// The separation divides by the multiplier of the old rate, which is 0 at -100 %. The error is
// blamed on the gross, the number being divided.
TEST(GrossPrice, OldRateMinusHundredFailsTheSeparationBeforeAnyWrite)
{
    struct Case {
        double gross;
        const char* message;
    };
    // The message depends on the dividend: 121 ÷ 0 is a division by zero, but 0 ÷ 0 is an invalid
    // operation. 0.00004 belongs with the latter because it is below half a ten-thousandth and
    // becomes count 0 before the division.
    for (const Case& c :
         {Case{121, "Floating point division by zero"}, Case{0, "Invalid floating point operation"},
          Case{0.00004, "Invalid floating point operation"}}) {
        std::vector<Write> log;
        const TestField net(Net, FloatField, log);
        const TestField gross(Gross, FloatField, log);
        EXPECT_EQ(failureOf([&] {
                      Recompute(flt(100), flt(c.gross), PriceStorage{net.rule, gross.rule}, rate(22),
                                rate(-100), 2, PriceMode::Separation);
                  }),
                  arithmetic(PriceField::Gross, c.message))
            << c.gross;
        EXPECT_TRUE(log.empty());
    }
}

// In this mode the divisor comes from the new rate. The old rate is 22 % here, so the failure can
// only be due to the new one.
TEST(GrossPrice, KeepingTheGrossNeedsANewRateAboveMinusHundred)
{
    struct Case {
        double gross;
        const char* message;
    };
    for (const Case& c :
         {Case{121, "Floating point division by zero"}, Case{0, "Invalid floating point operation"}}) {
        std::vector<Write> log;
        const TestField net(Net, FloatField, log);
        const TestField gross(Gross, FloatField, log);
        EXPECT_EQ(failureOf([&] {
                      Recompute(flt(100), flt(c.gross), PriceStorage{net.rule, gross.rule}, rate(-100),
                                rate(22), 2, PriceMode::KeepGross);
                  }),
                  arithmetic(PriceField::Gross, c.message))
            << c.gross;
        EXPECT_TRUE(log.empty());
    }
}

// Over many prices, rates, field kinds and decimals: the gross field is never handed a value, and
// the net, once stored, is the gross without the new VAT to within half a unit of the last
// decimal (plus the half ten-thousandth of the intermediate net, and what a two-decimal field
// drops).
TEST(GrossPrice, KeepingTheGrossNeverWritesIt)
{
    // The fixed seed makes a failing case come back on the next run. The engine's numbers are set
    // by the C++ standard, but the distributions may draw differently in another standard library.
    std::mt19937_64 random(20240917);
    // Counts of ten-thousandths, so prices run from -10,000,000 to 10,000,000.
    std::uniform_int_distribution<std::int64_t> counts(-100'000'000'000, 100'000'000'000);
    // Rates from 0 to 50 % in steps of 0.01. Such a rate gives a multiplier of exactly four
    // decimals, 12.34 % giving 1.1234, so rounding the multiplier adds no error. Finer rates would
    // need a wider bound below.
    std::uniform_int_distribution<int> rateHundredths(0, 5000);
    std::uniform_int_distribution<int> decimals(0, 10);
    std::uniform_int_distribution<int> kind(0, 2);
    for (int i = 0; i < 20000; ++i) {
        const std::int64_t count = counts(random);
        const double newRate = rateHundredths(random) / 100.0;
        const int d = decimals(random);
        // One draw in three gives a BCD field. The gross has four decimals and so keeps each count
        // whole; the net has two, to bring in the loss on storing.
        const FieldKind grossKind = kind(random) == 0 ? bcd(4) : FloatField;
        const FieldKind netKind = kind(random) == 0 ? bcd(2) : FloatField;
        std::vector<Write> log;
        const TestField net(Net, netKind, log);
        const TestField gross(Gross, grossKind, log);
        // Recompute gets the gross as its field holds it, and the comparison below starts from the
        // same value.
        const FieldValue grossBefore =
            gross.stored(grossKind.bcdDecimals ? amount(count) : flt(count / 10000.0));

        const PriceWrites writes =
            Recompute(net.stored(flt(1)), grossBefore, PriceStorage{net.rule, gross.rule}, rate(newRate),
                      rate(22), d, PriceMode::KeepGross);

        SCOPED_TRACE(testing::Message() << "gross count " << count << ", rate " << newRate << ", d " << d);
        // The ASSERT forms end the test at the first bad case, and they guard what follows: the
        // log needs its one entry before log[0] is read, and writes.net must be set before it is
        // dereferenced.
        ASSERT_FALSE(writes.gross);
        ASSERT_EQ(log.size(), 1u);
        ASSERT_EQ(log[0].field, Net);
        ASSERT_TRUE(writes.net);
        const double storedNet = net.stored(*writes.net).toFloat();
        // Worked out in doubles without any intermediate rounding, as the reference for the stored
        // net.
        const double exact = grossBefore.toFloat() / (1 + newRate / 100);
        // At two decimals with a float net the bound is 0.005 + 0.00005 = 0.00505. A bcd(2) net
        // drops up to 0.005 more, but only when more than two decimals were asked for; otherwise
        // the rounded net already fits. The last term grows with the price and covers the error of
        // the double arithmetic itself.
        const double bound = 0.5 * std::pow(10.0, -d) + 0.00005 + (netKind.bcdDecimals && d > 2 ? 0.005 : 0) +
                             1e-12 * std::abs(exact);
        ASSERT_LE(std::abs(storedNet - exact), bound) << storedNet << " vs " << exact;
    }
}

} // namespace
} // namespace sostavo

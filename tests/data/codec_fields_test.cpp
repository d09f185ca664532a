// Field values <-> field bytes, both ways: the worked examples of the format, the BCD layout,
// rounding, blanks, ranges and the values that must be refused.
#include "data/Errors.h"
#include "data/paradox/Codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sostavo;
using namespace sostavo::paradox;

namespace
{

// Builds a field definition without a table header, with the width its type has in a record. Types
// of variable width take it from sizeByte, so leaving that out gives them a width of 0.
FieldDef fieldOf(FieldType type, int sizeByte = 0)
{
    FieldDef f;
    f.name = QStringLiteral("Campo");
    f.type = type;
    f.sizeByte = sizeByte;
    switch (type) {
    case FieldType::Alpha:
    case FieldType::Bytes:
    case FieldType::Memo:
    case FieldType::Blob:
    case FieldType::FormattedMemo:
    case FieldType::Ole:
    case FieldType::Graphic:
        f.width = sizeByte;
        break;
    case FieldType::Logical:
        f.width = 1;
        break;
    case FieldType::Short:
        f.width = 2;
        break;
    case FieldType::Date:
    case FieldType::Long:
    case FieldType::Time:
    case FieldType::AutoIncrement:
        f.width = 4;
        break;
    case FieldType::Money:
    case FieldType::Number:
    case FieldType::Timestamp:
        f.width = 8;
        break;
    case FieldType::Bcd:
        // A BCD always takes 17 bytes, one for sign and decimals and 16 for 32 digits, whatever
        // its number of decimals.
        f.width = 17;
        break;
    }
    // For a BCD the size byte is the number of decimals, so it must not be replaced by the width:
    // a #2 field has width 17 and size byte 2. For the other types the two agree, as 4 and 4 for a
    // date.
    f.sizeByte = type == FieldType::Bcd ? sizeByte : f.width;
    return f;
}

const TextCodec& ansiCodec()
{
    // Built once, on the first call, and kept for the life of the program, so the returned
    // reference stays valid. The header holds only the values set here, which ask for Windows code
    // page 1252.
    static const auto codec = [] {
        TableHeader h;
        h.fileVersion = 0x0C;
        h.sortOrderName = QStringLiteral("ANSIINTL");
        h.dosCodePage = 1252;
        return TextCodec::forHeader(h);
    }();
    return *codec;
}

// The bytes stand for a whole record holding just this field, so they must be as long as the field
// is wide; decodeField gets only a pointer and cannot check the length.
FieldValue decode(const FieldDef& f, const QByteArray& bytes)
{
    return decodeField(f, reinterpret_cast<const unsigned char*>(bytes.constData()), ansiCodec());
}

// The table name given here appears in the error texts, and the integer range test compares one of
// them word for word.
QByteArray encode(const FieldDef& f, const FieldValue& v)
{
    return encodeField(f, v, ansiCodec(), QStringLiteral("prova.DB"));
}

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// The argument counts ten-thousandths, the unit of Currency: money(12300) is 1.23.
FieldValue money(std::int64_t tenThousandths)
{
    return FieldValue::currency(Currency::fromCount(tenThousandths));
}

// A value and its stored bytes in hex, expected to match in both directions. An example that only
// reads or only writes correctly, such as a rounded one, does not belong in these tables.
struct Example {
    FieldType type;
    int sizeByte;
    FieldValue value;
    const char* bytes;
};

} // namespace

TEST(CodecFields, WorkedExamplesBothWays)
{
    // Integers are stored high byte first with the sign bit flipped: 22 is 0x0016 and becomes 80
    // 16, while -22 is 0xFFEA and becomes 7F EA. A positive double also has its sign bit flipped,
    // but a negative one has its whole pattern inverted: -1.0 is BF F0 00... and becomes 40 0F
    // FF.... Compared as plain bytes, the values then sort in numeric order, with the all-zero
    // blank before them.
    const Example examples[] = {
        {FieldType::Short, 0, FieldValue::integer(22), "80 16"},
        {FieldType::Short, 0, FieldValue::integer(-22), "7F EA"},
        {FieldType::Short, 0, FieldValue::integer(40), "80 28"},
        {FieldType::Short, 0, FieldValue::integer(-40), "7F D8"},
        {FieldType::Short, 0, FieldValue::integer(0), "80 00"},
        {FieldType::Short, 0, FieldValue::null(), "00 00"},
        {FieldType::Long, 0, FieldValue::integer(1), "80 00 00 01"},
        {FieldType::Long, 0, FieldValue::integer(40), "80 00 00 28"},
        {FieldType::Long, 0, FieldValue::integer(-40), "7F FF FF D8"},
        {FieldType::Long, 0, FieldValue::integer(100000), "80 01 86 A0"},
        {FieldType::Long, 0, FieldValue::null(), "00 00 00 00"},
        {FieldType::Number, 0, FieldValue::floating(122.0), "C0 5E 80 00 00 00 00 00"},
        {FieldType::Number, 0, FieldValue::floating(-2.5), "3F FB FF FF FF FF FF FF"},
        {FieldType::Number, 0, FieldValue::floating(0.0), "80 00 00 00 00 00 00 00"},
        {FieldType::Number, 0, FieldValue::null(), "00 00 00 00 00 00 00 00"},
        {FieldType::Number, 0, FieldValue::floating(1.0), "BF F0 00 00 00 00 00 00"},
        {FieldType::Number, 0, FieldValue::floating(-1.0), "40 0F FF FF FF FF FF FF"},
        {FieldType::Number, 0, FieldValue::floating(200.36), "C0 69 0B 85 1E B8 51 EC"},
        {FieldType::Number, 0, FieldValue::floating(-200.0), "3F 96 FF FF FF FF FF FF"},
        {FieldType::Money, 0, FieldValue::floating(19.99), "C0 33 FD 70 A3 D7 0A 3D"},
        {FieldType::Money, 0, FieldValue::floating(-19.99), "3F CC 02 8F 5C 28 F5 C2"},
        {FieldType::Date, 0, FieldValue::date({728783}), "80 0B 1E CF"}, // 1996-05-04
        {FieldType::Date, 0, FieldValue::date({736695}), "80 0B 3D B7"}, // 2018-01-01
        {FieldType::Date, 0, FieldValue::date({-366}), "7F FF FE 92"},   // before year 1, seen in a sample
        {FieldType::Time, 0, FieldValue::time({0}), "80 00 00 00"},
        {FieldType::Time, 0, FieldValue::time({37800000}), "82 40 C8 40"}, // 10:30:00
        {FieldType::Time, 0, FieldValue::null(), "00 00 00 00"},
        {FieldType::Timestamp, 0, FieldValue::timestamp({62135683200000.0}),
         "C2 CC 41 8B A9 9A 00 00"}, // 1970-01-01 00:00
        // a real sample value: 1970-01-01 11:00:00 (day 719163 plus 39 600 000 ms)
        {FieldType::Timestamp, 0, FieldValue::timestamp({62135722800000.0}), "C2 CC 41 8C D7 B9 C0 00"},
        {FieldType::Timestamp, 0, FieldValue::timestamp({63716202001000.0}), "C2 CC F9 8A CB 19 34 00"},
        {FieldType::Logical, 0, FieldValue::logical(true), "81"},
        {FieldType::Logical, 0, FieldValue::logical(false), "80"},
        {FieldType::Logical, 0, FieldValue::null(), "00"},
    };
    // Each direction is checked against the literal bytes rather than against the other, so a
    // mistake shared by the encoder and the decoder cannot cancel out.
    for (const Example& e : examples) {
        const FieldDef f = fieldOf(e.type, e.sizeByte);
        SCOPED_TRACE(std::string(1, typeLetter(e.type)) + " " + e.bytes);
        EXPECT_EQ(decode(f, hex(e.bytes)), e.value);
        EXPECT_EQ(encode(f, e.value), hex(e.bytes));
    }
    // autoincrement values read like long integers
    EXPECT_EQ(decode(fieldOf(FieldType::AutoIncrement), hex("80 00 00 01")), FieldValue::integer(1));
}

TEST(CodecFields, BcdTableBothWays)
{
    // The first byte holds the decimals in its low bits, with C0 added for zero and above, 40 for
    // negatives and nothing for a blank. The digits follow, two to a byte, aligned to the right.
    // So 1.23 with two decimals is C2 ... 01 23, and -1.23 is 42 with the digit bytes inverted, 01
    // 23 becoming FE DC. A blank keeps its decimals: a #6 field is 06 and zeros.
    const Example examples[] = {
        {FieldType::Bcd, 2, money(12300), "C2 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 23"},
        {FieldType::Bcd, 2, money(-12300), "42 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FE DC"},
        {FieldType::Bcd, 2, money(220000), "C2 00 00 00 00 00 00 00 00 00 00 00 00 00 00 22 00"},
        {FieldType::Bcd, 2, money(0), "C2 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {FieldType::Bcd, 0, money(10000), "C0 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01"},
        {FieldType::Bcd, 0, money(-10000), "40 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FE"},
        {FieldType::Bcd, 6, money(400000), "C6 00 00 00 00 00 00 00 00 00 00 00 00 40 00 00 00"},
        {FieldType::Bcd, 6, money(-400000), "46 FF FF FF FF FF FF FF FF FF FF FF FF BF FF FF FF"},
        {FieldType::Bcd, 6, FieldValue::null(), "06 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {FieldType::Bcd, 0, FieldValue::null(), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {FieldType::Bcd, 4, money(12345678), "C4 00 00 00 00 00 00 00 00 00 00 00 00 12 34 56 78"},
        // the largest Currency fits a #4 field, and reads back exactly
        {FieldType::Bcd, 4, money(std::numeric_limits<std::int64_t>::max()),
         "C4 00 00 00 00 00 00 09 22 33 72 03 68 54 77 58 07"},
    };
    for (const Example& e : examples) {
        const FieldDef f = fieldOf(e.type, e.sizeByte);
        SCOPED_TRACE(std::string("#") + std::to_string(e.sizeByte) + " " + e.bytes);
        EXPECT_EQ(decode(f, hex(e.bytes)), e.value);
        EXPECT_EQ(encode(f, e.value), hex(e.bytes));
    }
}

TEST(CodecFields, BcdReadsRoundToTenThousandthsHalvesAwayFromZero)
{
    struct Case {
        int decimals;
        const char* bytes;
        std::int64_t expected;
    };
    // The expected numbers are ten-thousandths: 13.123457 is 131234.57 of them and rounds to
    // 131235. The negative case must give the same size, so rounding goes by magnitude and not
    // towards one side. In the #32 cases the nibbles above 9 lie far beyond the decimals kept and
    // must not cause a refusal; 0.99995 is 9999.5 and carries up to a whole 1.
    const Case cases[] = {
        // 13.123457, a real #6 value
        {6, "C6 00 00 00 00 00 00 00 00 00 00 00 00 13 12 34 57", 131235},
        {6, "46 FF FF FF FF FF FF FF FF FF FF FF FF EC ED CB A8", -131235},
        {5, "C5 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 05", 1},  // 0.00005
        {5, "C5 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 04", 0},  // 0.00004
        {5, "45 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FA", -1}, // -0.00005
        // #32 filled by BDE from the double 0.123: junk nibbles after 17 significant digits
        {32, "E0 12 29 99 99 99 99 99 99 98 0B 00 E0 00 00 BF 4A", 1230},
        // 0.99995 followed by junk: rounds up to 1.0000
        {32, "E0 99 99 50 00 00 00 00 00 00 0B FA E0 00 00 BF 4A", 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(decode(fieldOf(FieldType::Bcd, c.decimals), hex(c.bytes)), money(c.expected));
    }
}

TEST(CodecFields, DamagedBcdIsAStoreErrorNotAGuess)
{
    struct Case {
        int decimals;
        const char* bytes;
    };
    // Here the bad nibble falls among digits that count, even in the leading place, so ignoring it
    // would give a wrong amount. The last case is 2^63 ten-thousandths, one more than a signed
    // 64-bit count can hold, so the limit must be checked before the digits are added up into it.
    const Case cases[] = {
        // a nibble above 9 among the significant digits
        {2, "C2 00 00 00 00 00 00 00 00 00 00 00 00 00 00 0A 23"},
        {2, "C2 A0 00 00 00 00 00 00 00 00 00 00 00 00 00 01 23"},
        // more than a Currency holds: 32 integer digits, and one ten-thousandth past the largest
        {0, "C0 99 99 99 99 99 99 99 99 99 99 99 99 99 99 99 99"},
        {4, "C4 00 00 00 00 00 00 09 22 33 72 03 68 54 77 58 08"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_THROW(decode(fieldOf(FieldType::Bcd, c.decimals), hex(c.bytes)), StoreError);
    }
}

TEST(CodecFields, BcdWritesRoundToTheFieldsDecimals)
{
    struct Case {
        int decimals;
        FieldValue value;
        const char* bytes; // nullptr: refused
    };
    // Rounding comes before the sign and the digit limit are settled. -0.4 becomes 0 and must take
    // the C0 of zero, and -9999.9999 becomes -10000, whose digits 01 00 00 are stored inverted as
    // FE FF FF. When the field has more than four decimals, zeros are added: 1.2345 in a #8 field
    // is 1.23450000. A #30 field has room for two integer digits, so 99.99 fits and 100 is refused
    // rather than cut.
    const Case cases[] = {
        {2, money(12350), "C2 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 24"},  // 1.235 -> 1.24
        {2, money(-12350), "42 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FE DB"}, // -1.235 -> -1.24
        {2, money(12349), "C2 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 23"},
        {0, money(5000), "C0 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01"},
        {0, money(-4000),
         "C0 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"}, // rounds to 0: no negative zero
        {0, money(99994000), "C0 00 00 00 00 00 00 00 00 00 00 00 00 00 00 99 99"},
        {0, money(99995000),
         "C0 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00"}, // carries into a new digit
        {0, money(-99999999), "40 FF FF FF FF FF FF FF FF FF FF FF FF FF FE FF FF"},
        {2, FieldValue::integer(7), "C2 00 00 00 00 00 00 00 00 00 00 00 00 00 00 07 00"},
        {4, FieldValue::floating(0.1), "C4 00 00 00 00 00 00 00 00 00 00 00 00 00 00 10 00"},
        {8, money(12345), "C8 00 00 00 00 00 00 00 00 00 00 00 01 23 45 00 00"},
        // 32 - decimals integer digits at most
        {30, money(999900), "DE 99 99 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {30, money(1000000), nullptr},
        {32, money(9999), "E0 99 99 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {32, money(10000), nullptr},
        {32, money(9999999), nullptr},
    };
    // A row without bytes expects a StoreError, and the trace must test the pointer first because
    // a null one cannot be added to a string.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.decimals) + " " + (c.bytes ? c.bytes : "refused"));
        const FieldDef f = fieldOf(FieldType::Bcd, c.decimals);
        if (c.bytes)
            EXPECT_EQ(encode(f, c.value), hex(c.bytes));
        else
            EXPECT_THROW(encode(f, c.value), StoreError);
    }
}

TEST(CodecFields, FloatFieldsStoreFiniteDoublesOnly)
{
    const FieldDef n = fieldOf(FieldType::Number);
    // Negative zero must be stored as plain zero. Flipping only its sign bit would give eight zero
    // bytes, which is the blank, and inverting the whole pattern would give 7F FF..., a second
    // zero that sorts apart from the first.
    EXPECT_EQ(encode(n, FieldValue::floating(-0.0)), hex("80 00 00 00 00 00 00 00"));
    EXPECT_EQ(encode(n, FieldValue::integer(-1)), hex("40 0F FF FF FF FF FF FF"));
    // A Currency of 19.99 must give the same bytes as the double 19.99 in the worked examples.
    EXPECT_EQ(encode(fieldOf(FieldType::Money), money(199900)), hex("C0 33 FD 70 A3 D7 0A 3D"));
    // NaN and the infinities are the right kind of value but cannot be stored, hence StoreError. A
    // date offered to a number field is the wrong kind and gives ConversionError; callers can tell
    // the two apart.
    for (double bad :
         {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
        EXPECT_THROW(encode(n, FieldValue::floating(bad)), StoreError);
    EXPECT_THROW(encode(fieldOf(FieldType::Timestamp), FieldValue::timestamp({std::nan("")})), StoreError);
    EXPECT_THROW(encode(n, FieldValue::date({1})), ConversionError);
    // every double, including the smallest, reads back as written
    for (double d : {5e-324, -5e-324, 1.7976931348623157e308, -1.7976931348623157e308, 0.1, -0.1}) {
        // The values include the smallest denormal and the largest finite double of both signs,
        // where a conversion through text or a narrower type would lose bits.
        const QByteArray bytes = encode(n, FieldValue::floating(d));
        EXPECT_EQ(decode(n, bytes), FieldValue::floating(d)) << d;
    }
}

TEST(CodecFields, IntegerFieldsTakeWholeNumbersInRange)
{
    struct Case {
        FieldType type;
        FieldValue value;
        const char* bytes; // nullptr: StoreError
    };
    // The lowest two's complement value is out of range for both widths: with its sign bit flipped
    // it is all zeros, the same as a blank. Doubles and amounts must be whole, so 12.5 and 3.5 are
    // refused, not rounded. 1e300 and NaN have to be caught before the conversion to an integer,
    // which C++ leaves undefined for them. The text 4000000000 is a valid number but too large, so
    // it gives a StoreError.
    const Case cases[] = {
        {FieldType::Short, FieldValue::integer(32767), "FF FF"},
        {FieldType::Short, FieldValue::integer(-32767), "00 01"},
        {FieldType::Short, FieldValue::integer(32768), nullptr},
        {FieldType::Short, FieldValue::integer(-32768), nullptr}, // would be the blank pattern
        {FieldType::Long, FieldValue::integer(2147483647), "FF FF FF FF"},
        {FieldType::Long, FieldValue::integer(-2147483647), "00 00 00 01"},
        {FieldType::Long, FieldValue::integer(2147483648), nullptr},
        {FieldType::Long, FieldValue::integer(-2147483648LL), nullptr},
        {FieldType::Short, FieldValue::floating(12.0), "80 0C"},
        {FieldType::Short, FieldValue::floating(-0.0), "80 00"},
        {FieldType::Short, FieldValue::floating(12.5), nullptr},
        {FieldType::Short, FieldValue::floating(1e300), nullptr},
        {FieldType::Short, FieldValue::floating(std::nan("")), nullptr},
        {FieldType::Long, money(30000), "80 00 00 03"},
        {FieldType::Long, money(35000), nullptr},
        {FieldType::Long, FieldValue::text(QStringLiteral("42")), "80 00 00 2A"},
        {FieldType::Long, FieldValue::text(QStringLiteral("4000000000")), nullptr},
    };
    for (const Case& c : cases) {
        const FieldDef f = fieldOf(c.type);
        SCOPED_TRACE(std::string(1, typeLetter(c.type)) + " " + (c.bytes ? c.bytes : "refused"));
        if (c.bytes) {
            EXPECT_EQ(encode(f, c.value), hex(c.bytes));
        } else {
            EXPECT_THROW(encode(f, c.value), StoreError);
        }
    }
    // Text that is no number fails as a conversion, unlike the too large number above, and a
    // logical is not taken as 0 or 1.
    EXPECT_THROW(encode(fieldOf(FieldType::Long), FieldValue::text(QStringLiteral("dodici"))),
                 ConversionError);
    EXPECT_THROW(encode(fieldOf(FieldType::Short), FieldValue::logical(true)), ConversionError);
    // the text of a refusal names the table, the field and the range
    try {
        encode(fieldOf(FieldType::Short), FieldValue::integer(40000));
        // Reached only when nothing was thrown; without it the test would pass with no refusal at
        // all.
        FAIL();
    } catch (const StoreError& e) {
        // The whole sentence is compared, so a change to its wording, or to the names set in
        // fieldOf and encode, must be made here too.
        EXPECT_EQ(
            e.text(),
            QStringLiteral("Tabella \"prova.DB\", campo \"Campo\": il valore 40000 è fuori dall'intervallo "
                           "da -32767 a 32767."));
    }
}

TEST(CodecFields, OwnKindsForDatesTimesLogicalsAndBytes)
{
    // As with integers, the lowest 32-bit day number would turn into the blank pattern once its
    // sign bit is flipped.
    EXPECT_THROW(
        encode(fieldOf(FieldType::Date), FieldValue::date({std::numeric_limits<std::int32_t>::min()})),
        StoreError);
    EXPECT_THROW(encode(fieldOf(FieldType::Date), FieldValue::text(QStringLiteral("01/01/2020"))),
                 ConversionError);
    // A time counts milliseconds since midnight and must stay below 24 hours: 86400000 is refused,
    // and 86399999, or 0x05265BFF, is the last one taken.
    EXPECT_THROW(encode(fieldOf(FieldType::Time), FieldValue::time({86400000})), StoreError);
    EXPECT_THROW(encode(fieldOf(FieldType::Time), FieldValue::time({-1})), StoreError);
    EXPECT_EQ(encode(fieldOf(FieldType::Time), FieldValue::time({86399999})), hex("85 26 5B FF"));
    EXPECT_THROW(encode(fieldOf(FieldType::Logical), FieldValue::integer(1)), ConversionError);

    // A short value is filled up with zeros and a long one is refused, not cut. Four zero bytes
    // read as null, but one other byte is enough to make a value, which comes back at full width
    // with its zeros.
    const FieldDef y = fieldOf(FieldType::Bytes, 4);
    EXPECT_EQ(encode(y, FieldValue::bytes(hex("01 02"))), hex("01 02 00 00"));
    EXPECT_THROW(encode(y, FieldValue::bytes(hex("01 02 03 04 05"))), StoreError);
    EXPECT_EQ(decode(y, hex("00 00 00 00")), FieldValue::null());
    EXPECT_EQ(decode(y, hex("00 FF 00 00")), FieldValue::bytes(hex("00 FF 00 00")));
}

TEST(CodecFields, AutoincrementAndBlobFieldsAreNeverWritten)
{
    // Even null is refused, so code that writes a record cannot pass such a field through
    // encodeField, not even to leave it blank.
    EXPECT_THROW(encode(fieldOf(FieldType::AutoIncrement), FieldValue::integer(5)), StoreError);
    EXPECT_THROW(encode(fieldOf(FieldType::AutoIncrement), FieldValue::null()), StoreError);
    for (FieldType blob :
         {FieldType::Memo, FieldType::Blob, FieldType::FormattedMemo, FieldType::Ole, FieldType::Graphic}) {
        const FieldDef f = fieldOf(blob, 11);
        EXPECT_TRUE(f.isBlob());
        EXPECT_THROW(encode(f, FieldValue::text(QStringLiteral("x"))), StoreError);
        EXPECT_THROW(encode(f, FieldValue::null()), StoreError);
        // Reading is refused as well, so a loop over the fields of a record has to test isBlob()
        // before it calls decodeField.
        EXPECT_THROW(decode(f, QByteArray(11, '\x01')), StoreError);
    }
}

TEST(CodecFields, TypeLettersAndFieldLookup)
{
    // The same types as in the switch of fieldOf; a new field type needs an entry in both places.
    const std::pair<FieldType, char> letters[] = {
        {FieldType::Alpha, 'A'},         {FieldType::Date, 'D'},      {FieldType::Short, 'S'},
        {FieldType::Long, 'I'},          {FieldType::Money, '$'},     {FieldType::Number, 'N'},
        {FieldType::Logical, 'L'},       {FieldType::Memo, 'M'},      {FieldType::Blob, 'B'},
        {FieldType::FormattedMemo, 'F'}, {FieldType::Ole, 'O'},       {FieldType::Graphic, 'G'},
        {FieldType::Time, 'T'},          {FieldType::Timestamp, '@'}, {FieldType::AutoIncrement, '+'},
        {FieldType::Bcd, '#'},           {FieldType::Bytes, 'Y'},
    };
    for (auto [type, letter] : letters)
        EXPECT_EQ(typeLetter(type), letter);

    TableHeader h;
    h.fields.resize(2);
    h.fields[0].name = QStringLiteral("Codice");
    h.fields[1].name = QStringLiteral("CodiceIva");
    // The lookup ignores case but compares whole names: "CODICE" finds the first field although
    // the second begins with the same letters, and a space makes a different name. Index 0 is a
    // valid result, so callers must test for -1.
    EXPECT_EQ(h.fieldIndex(QStringLiteral("codiceiva")), 1);
    EXPECT_EQ(h.fieldIndex(QStringLiteral("CODICE")), 0);
    EXPECT_EQ(h.fieldIndex(QStringLiteral("Codice Iva")), -1);
}

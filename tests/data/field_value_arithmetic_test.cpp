// v × c and v ÷ c for a field value v and a Currency c, computed in extended precision.
#include "data/Errors.h"
#include "data/values/Extended.h"
#include "data/values/FieldValue.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace sostavo
{
namespace
{

Currency cur(std::int64_t count)
{
    return Currency::fromCount(count);
}
FieldValue amount(std::int64_t count)
{
    return FieldValue::currency(cur(count));
}

template <typename F> QString arithmeticErrorText(F&& f)
{
    try {
        f();
    } catch (const ArithmeticError& e) {
        return e.text();
    }
    return QStringLiteral("<no arithmetic error>");
}

struct CurrencyResult {
    const char* what;
    FieldValue v;
    std::int64_t c;
    std::int64_t count;
};

TEST(FieldValueArithmetic, MultiplicationGivesTheNearestCount)
{
    const std::vector<CurrencyResult> cases = {
        {"float 100 × 1.22", FieldValue::floating(100.0), 12200, 1220000},
        {"integer 100 × 1.22", FieldValue::integer(100), 12200, 1220000},
        {"currency 100 × 1.22", amount(1000000), 12200, 1220000},
        {"float net 81.97 × 1.22", FieldValue::floating(81.97), 12200, 1000034},
        // A Float is not rounded to four decimals first: 0.00004 × 10000 would be 0.
        {"float kept whole", FieldValue::floating(0.00004), 20000, 1},
        {"float half to even, down", FieldValue::floating(2.5), 1, 2},
        {"float half to even, up", FieldValue::floating(1.5), 1, 2},
        {"currency half to even, down", amount(1), 5000, 0}, // 0.5 → 0
        {"currency half to even, up", amount(3), 5000, 2},   // 1.5 → 2
        {"negative currency half", amount(-3), 5000, -2},
        {"negative rate", amount(1000000), -10000, -1000000},
        {"smallest count survives", amount(std::numeric_limits<std::int64_t>::min()), 10000,
         std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto& c : cases) {
        const FieldValue r = multiply(c.v, cur(c.c));
        ASSERT_EQ(r.kind(), FieldValue::Kind::Currency) << c.what;
        EXPECT_EQ(r.asCurrency().count(), c.count) << c.what;
    }
}

TEST(FieldValueArithmetic, DivisionShapes)
{
    // Integer and Float dividends give a Float: the dividend at four decimals over the divisor.
    const FieldValue q = divide(FieldValue::floating(100.0), cur(12000));
    ASSERT_EQ(q.kind(), FieldValue::Kind::Float);
    EXPECT_EQ(q.asFloat(), 83.33333333333333);
    EXPECT_EQ(divide(FieldValue::integer(100), cur(12000)).asFloat(), 83.33333333333333);
    EXPECT_EQ(divide(FieldValue::floating(100.00004), cur(10000)).asFloat(), 100.0);
    EXPECT_EQ(divide(FieldValue::floating(100.00006), cur(10000)).asFloat(), 100.0001);

    // A Currency dividend gives a Currency, to the nearest count.
    const std::vector<CurrencyResult> cases = {
        {"100 ÷ 1.2", amount(1000000), 12000, 833333},  {"121 ÷ 1.21", amount(1210000), 12100, 1000000},
        {"half to even, down", amount(1), 20000, 0}, // 0.00005 → 0
        {"half to even, up", amount(3), 20000, 2},   // 0.00015 → 0.0002
        {"negative", amount(-1000000), 12000, -833333},
    };
    for (const auto& c : cases) {
        const FieldValue r = divide(c.v, cur(c.c));
        ASSERT_EQ(r.kind(), FieldValue::Kind::Currency) << c.what;
        EXPECT_EQ(r.asCurrency().count(), c.count) << c.what;
    }
}

// Cases where each step rounded to double instead of extended precision gives another result.
TEST(FieldValueArithmetic, ExtendedIntermediatesDifferFromDouble)
{
    // 0.001 is stored a hair above 1/1000, so v × 10500 lies a hair above 10.5: extended keeps
    // that, double rounds the product to the tie 10.5 and then to the even 10.
    const double v = 0.001;
    EXPECT_EQ(std::nearbyint(v * 10500.0), 10.0);
    EXPECT_EQ(multiply(FieldValue::floating(v), cur(10500)).asCurrency().count(), 11);

    // Counts whose product exceeds 2^53: exact in extended, rounded in double.
    const std::int64_t big = 1000000000000007;
    EXPECT_EQ(std::nearbyint(static_cast<double>(big) * 12200.0 / 10000.0), 1220000000000008.0);
    EXPECT_EQ(multiply(amount(big), cur(12200)).asCurrency().count(), 1220000000000009);

    // The quotient is formed in extended precision and only then rounded to double.
    const double direct = 2547.0 / 10412.0;
    const double fromExtended = divide(FieldValue::floating(0.2547), cur(10412)).asFloat();
    EXPECT_NE(fromExtended, direct);
    EXPECT_EQ(fromExtended, static_cast<double>(2547.0L / 10412.0L));
}

TEST(FieldValueArithmetic, DivisionByZeroAndInvalidOperations)
{
    const QString byZero = QStringLiteral("Floating point division by zero");
    const QString invalid = QStringLiteral("Invalid floating point operation");
    struct Case {
        const char* what;
        std::function<void()> op;
        QString message;
    };
    const std::int64_t maxCount = std::numeric_limits<std::int64_t>::max();
    const std::vector<Case> cases = {
        {"float ÷ 0", [] { divide(FieldValue::floating(5.0), cur(0)); }, byZero},
        {"integer ÷ 0", [] { divide(FieldValue::integer(5), cur(0)); }, byZero},
        {"currency ÷ 0", [] { divide(amount(1), cur(0)); }, byZero},
        {"0 ÷ 0 float", [] { divide(FieldValue::floating(0.0), cur(0)); }, invalid},
        {"0 ÷ 0 integer", [] { divide(FieldValue::integer(0), cur(0)); }, invalid},
        {"0 ÷ 0 currency", [] { divide(amount(0), cur(0)); }, invalid},
        // The dividend is 0 at four decimals.
        {"0.00004 ÷ 0", [] { divide(FieldValue::floating(0.00004), cur(0)); }, invalid},
        {"currency product out of range", [=] { multiply(amount(maxCount / 2), cur(30000)); }, invalid},
        {"float product out of range", [] { multiply(FieldValue::floating(1e300), cur(12200)); }, invalid},
        {"integer product out of range",
         [] { multiply(FieldValue::integer(1'000'000'000'000'000), cur(100000)); }, invalid},
        {"nan product", [] { multiply(FieldValue::floating(std::nan("")), cur(12200)); }, invalid},
        {"infinite × 0", [] { multiply(FieldValue::floating(INFINITY), cur(0)); }, invalid},
        {"currency quotient out of range", [] { divide(amount(1'000'000'000'000'000), cur(1)); }, invalid},
        {"float dividend out of range", [] { divide(FieldValue::floating(1e300), cur(12200)); }, invalid},
    };
    for (const auto& c : cases)
        EXPECT_EQ(arithmeticErrorText(c.op), c.message) << c.what;
}

TEST(FieldValueArithmetic, NonNumbersAreRefused)
{
    EXPECT_THROW(multiply(FieldValue::null(), cur(12200)), ConversionError);
    EXPECT_THROW(divide(FieldValue::text(QStringLiteral("100")), cur(12200)), ConversionError);
}

} // namespace
} // namespace sostavo

namespace sostavo
{
namespace
{

// nearestEven (std::rint) gives what std::nearbyint gives in the rounding mode the program runs in:
// the mode is to nearest, and across ties, halves, values just off a half, the edges of the
// Currency range, infinities and NaN the two agree bit for bit.
TEST(NearestEven, IsNearbyintInTheRoundingModeInForce)
{
    ASSERT_EQ(std::fegetround(), FE_TONEAREST);
    std::vector<Extended> values{0.0L,
                                 -0.0L,
                                 0.5L,
                                 1.5L,
                                 2.5L,
                                 -0.5L,
                                 -1.5L,
                                 -2.5L,
                                 1e4L,
                                 122.0L,
                                 101666.5L,
                                 std::numeric_limits<Extended>::min(),
                                 std::numeric_limits<Extended>::denorm_min(),
                                 0x1p62L,
                                 0x1p63L - 1,
                                 -0x1p63L,
                                 0x1p63L + 0.5L,
                                 1e30L,
                                 std::numeric_limits<Extended>::infinity(),
                                 -std::numeric_limits<Extended>::infinity()};
    for (Extended whole = -300; whole <= 300; whole += 1) {
        for (const Extended off : {0.25L, 0.5L, 0.75L})
            values.push_back(whole + off);
        values.push_back(std::nextafter(whole + 0.5L, whole));
        values.push_back(std::nextafter(whole + 0.5L, whole + 1));
    }
    for (std::uint64_t seed = 1; values.size() < 20000;
         seed = seed * 6364136223846793005ULL + 1442695040888963407ULL)
        values.push_back(static_cast<Extended>(static_cast<std::int64_t>(seed)) / 1024.0L);
    for (const Extended value : values) {
        const Extended a = nearestEven(value);
        const Extended b = std::nearbyint(value);
        EXPECT_EQ(std::memcmp(&a, &b, 10), 0) << static_cast<double>(value);
    }
    const Extended nan = nearestEven(std::numeric_limits<Extended>::quiet_NaN());
    EXPECT_TRUE(std::isnan(nan));
}

} // namespace
} // namespace sostavo

// Rounding to 0–10 decimals, halves away from zero, in extended precision.
#include "data/Errors.h"
#include "pricing/FArrotondamento.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace sostavo
{
namespace
{

// The same steps with every intermediate rounded to double: what the extended format prevents.
double roundedInDoubles(int decimals, double value)
{
    const double scale = std::pow(10.0, decimals);
    const double half = 5.0 / (scale * 10);
    return value >= 0 ? std::trunc((value + half) * scale) / scale
                      : std::trunc((value - half) * scale) / scale;
}

struct Case {
    int decimals;
    double value;
    double expected;
};

TEST(Arrotonda, WorkedCases)
{
    const std::vector<Case> cases = {
        {0, 100.3645, 100.0},    {1, 100.3645, 100.4}, {2, 100.3645, 100.36}, {0, 2.5, 3.0},
        {0, -2.5, -3.0},         {3, -0.0005, -0.001}, {2, 2.675, 2.67},      {2, 1.005, 1.00},
        {2, 1.255, 1.25},        {2, 0.125, 0.13},     {2, 0.015, 0.01},      {2, 0.045, 0.04},
        {1, 0.15, 0.1},          {2, 100.005, 100.00}, {2, 122.0, 122.0},     {2, 98.765, 98.77},
        {2, 101.6666, 101.67},   {2, 100.0034, 100.0}, {4, 10.412, 10.412},   {4, 96.043, 96.043},
        {4, 100.0048, 100.0048}, {2, -1.005, -1.0},    {2, -2.675, -2.67},    {0, -0.4, -0.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Arrotonda(c.decimals, c.value), c.expected) << c.decimals << ", " << c.value;
}

TEST(Arrotonda, ExtendedIntermediatesKeepTheDoubleBelowTheHalf)
{
    // Double-precision steps push these just-below-half doubles over the half.
    const std::vector<Case> cases = {
        {2, 2.675, 2.68}, {2, 0.015, 0.02}, {2, 0.045, 0.05}, {1, 0.15, 0.2}, {2, 100.005, 100.01},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(roundedInDoubles(c.decimals, c.value), c.expected) << c.value;
        EXPECT_NE(Arrotonda(c.decimals, c.value), c.expected) << c.value;
    }
}

TEST(Arrotonda, WholeAmountsPassUnchangedForEveryDecimals)
{
    for (int d = 0; d <= 10; ++d) {
        for (double v : {0.0, 1.0, 122.0, -122.0, 1e15, 123456789.0}) {
            EXPECT_EQ(Arrotonda(d, v), v) << d << ", " << v;
        }
    }
    // −0.0 counts as not negative and stays a zero.
    EXPECT_EQ(Arrotonda(2, -0.0), 0.0);
}

TEST(Arrotonda, AmountsAlreadyAtTheDecimalsPassUnchanged)
{
    // 0.1234567891 and the like: the half of each place must not tip a value already at it.
    for (int d = 1; d <= 10; ++d) {
        double v = 0.1234567891;
        const double scale = std::pow(10.0, d);
        v = std::round(v * scale) / scale;
        EXPECT_EQ(Arrotonda(d, v), v) << d;
        EXPECT_EQ(Arrotonda(d, -v), -v) << d;
    }
}

TEST(Arrotonda, HugeAmountsAreNeverConvertedToIntegers)
{
    // Scaled beyond any integer type; the fraction is cut within the extended format.
    EXPECT_EQ(Arrotonda(10, 1e300), 1e300);
    EXPECT_EQ(Arrotonda(10, -9.3e18), -9.3e18);
    EXPECT_EQ(Arrotonda(2, 1e19 + 4096), 1e19 + 4096);
}

TEST(Arrotonda, DecimalsOutsideZeroToTenAreRefused)
{
    for (int d : {-1, 11, 100, -2147483647 - 1}) {
        try {
            Arrotonda(d, 1.5);
            ADD_FAILURE() << "no error for " << d;
        } catch (const Error& e) {
            EXPECT_EQ(e.text(),
                      QStringLiteral("Numero di decimali non valido: %1 (ammessi da 0 a 10)").arg(d));
        }
    }
}

} // namespace
} // namespace sostavo

// The totals of the printed summary: prices added exactly, to the last decimal a run rounds to.
#include "data/values/Currency.h"
#include "data/values/FieldValue.h"
#include "run/RunTotals.h"

#include <gtest/gtest.h>

#include <vector>

namespace sostavo
{
namespace
{

FieldValue money(std::int64_t tenThousandths)
{
    return FieldValue::currency(Currency::fromCount(tenThousandths));
}

TEST(PriceTotal, AddsPricesExactlyAndWritesThemTheItalianWay)
{
    const struct {
        const char* name;
        std::vector<FieldValue> prices;
        const char* total;
    } cases[] = {
        {"nothing", {}, "0,00"},
        {"blanks add nothing", {FieldValue(), FieldValue::floating(2.5), FieldValue()}, "2,50"},
        // A sum in floating point keeps some 16 digits: a price of a billion would eat the decimals
        // of the small ones.
        {"a billion and ten decimals",
         {FieldValue::floating(1e9), FieldValue::floating(0.1234567891)},
         "1.000.000.000,1234567891"},
        {"what arithmetic left in the last bits",
         {FieldValue::floating(3 * 1.2), FieldValue::floating(0.3)},
         "3,90"},
        {"currency to the ten-thousandth", {money(12345), money(1)}, "1,2346"},
        {"currency and floating point together", {money(10000), FieldValue::floating(0.25)}, "1,25"},
        {"thousands grouped", {FieldValue::floating(999999.99), FieldValue::floating(0.01)}, "1.000.000,00"},
        {"ten decimals kept", {FieldValue::floating(0.0000000001)}, "0,0000000001"},
        {"negative", {FieldValue::floating(-1234.5)}, "-1.234,50"},
        {"a negative price taken back", {FieldValue::floating(-2.5), FieldValue::floating(2.5)}, "0,00"},
        {"beyond what 64 bits hold at ten decimals",
         std::vector<FieldValue>(3, money(9'000'000'000'000'000'000)), "2.700.000.000.000.000,00"},
    };
    for (const auto& c : cases) {
        PriceTotal total;
        for (const FieldValue& price : c.prices)
            total.add(price);
        EXPECT_EQ(total.text(), QString::fromUtf8(c.total)) << c.name;
    }
}

} // namespace
} // namespace sostavo

// Counts as every text of the program writes them: groups of three joined by the Italian point.
#include "data/values/NumberText.h"

#include <gtest/gtest.h>

namespace sostavo::test
{
namespace
{

TEST(CountText, GroupsThreeDigitsWithTheItalianPointWhateverTheRegionalFormat)
{
    const struct {
        std::int64_t count;
        const char* text;
    } cases[] = {
        {0, "0"},        {999, "999"},           {1000, "1.000"},
        {9999, "9.999"}, {2000000, "2.000.000"}, {-1234567, "-1.234.567"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numbertext::countText(c.count).toStdString(), c.text) << c.count;
}

} // namespace
} // namespace sostavo::test

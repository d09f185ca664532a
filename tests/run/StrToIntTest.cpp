// The decimals box is read as the platform's StrToInt reads it: these are its accepted and
// refused texts, with the exact error.
#include "run/StrToInt.h"
#include "data/Errors.h"

#include <gtest/gtest.h>

#include <optional>

namespace sostavo
{
namespace
{

struct Case {
    const char16_t* text;
    std::optional<int> value; // nullopt: refused
};

TEST(StrToInt, AcceptsWhatThePlatformAcceptsAndNothingElse)
{
    const Case cases[] = {
        {u"0", 0},
        {u"2", 2},
        {u"  12", 12}, // leading spaces
        {u"+7", 7},
        {u"-3", -3},
        {u"-0", 0},
        {u"007", 7},
        {u"$1F", 31},
        {u"$ff", 255},
        {u"0x1F", 31},
        {u"0X1f", 31},
        {u"-$10", -16},
        {u"+0x10", 16},
        {u"2147483647", 2147483647},
        {u"-2147483648", -2147483647 - 1},
        {u"$7FFFFFFF", 2147483647},
        {u"-0x80000000", -2147483647 - 1},
        {u"", std::nullopt},
        {u" ", std::nullopt},
        {u"abc", std::nullopt},
        {u"12 ", std::nullopt}, // nothing may follow the digits
        {u"1.5", std::nullopt},
        {u"1,5", std::nullopt},
        {u"+", std::nullopt},
        {u"-", std::nullopt},
        {u"$", std::nullopt},
        {u"0x", std::nullopt},
        {u"+-1", std::nullopt},
        {u"- 1", std::nullopt},
        {u"\t1", std::nullopt}, // blanks are spaces only
        {u"1e2", std::nullopt},
        {u"0x1G", std::nullopt},
        {u"1F", std::nullopt}, // hexadecimal digits only after a prefix
        {u"x1F", std::nullopt},
        {u"2147483648", std::nullopt},
        {u"-2147483649", std::nullopt},
        {u"$80000000", std::nullopt},
        {u"99999999999999999999999", std::nullopt},
        {u"\u0662", std::nullopt}, // a digit of another script
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        if (c.value) {
            EXPECT_EQ(strToInt(text), *c.value);
        } else {
            try {
                strToInt(text);
                ADD_FAILURE() << "accepted";
            } catch (const Error& e) {
                EXPECT_EQ(e.text(), "''" + text + "'' is not a valid integer value");
            }
        }
    }
}

} // namespace
} // namespace sostavo

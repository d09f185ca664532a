// The text of the change list: values as plain decimals whatever the regional format, and lines
// that keep their five columns whatever a text holds.
#include "data/changes/ChangeList.h"
#include "number_locale_guard.h"

#include <gtest/gtest.h>

#include <limits>

namespace sostavo
{
namespace
{

TEST(ChangeList, ValuesAreWrittenAsPlainDecimalsWithoutARegionalFormat)
{
    // Set before any value is written: a conversion that followed the Italian format would give
    // 101,67 and fail.
    const testing::NumberLocaleGuard italian(testing::NumberLocaleGuard::italian());
    struct Case {
        FieldValue value;
        const char* text;
    };
    // 1e20 and 1.5e-7 are values a general number format would write with an exponent. Currency
    // counts ten-thousandths, so 833333 is 83.3333 and 220000 loses its zeros to become 22; the
    // smallest count has no positive counterpart in 64 bits, so its sign cannot be split off by
    // plain negation. Dates count days from 1 January of year 1 as day 1, which makes 738886 the
    // first day of 2024.
    const Case cases[] = {
        {FieldValue::null(), ""},
        {FieldValue::text(QStringLiteral("A 1")), "A 1"},
        {FieldValue::integer(-12), "-12"},
        {FieldValue::floating(101.67), "101.67"},
        {FieldValue::floating(22), "22"},
        {FieldValue::floating(0.1), "0.1"},
        {FieldValue::floating(-83.3333), "-83.3333"},
        {FieldValue::floating(1e20), "100000000000000000000"},
        {FieldValue::floating(1.5e-7), "0.00000015"},
        {FieldValue::floating(1234567.891), "1234567.891"},
        {FieldValue::currency(Currency::fromCount(833333)), "83.3333"},
        {FieldValue::currency(Currency::fromCount(220000)), "22"},
        {FieldValue::currency(Currency::fromCount(-5000)), "-0.5"},
        {FieldValue::currency(Currency::fromCount(std::numeric_limits<std::int64_t>::min())),
         "-922337203685477.5808"},
        {FieldValue::date(DateValue{738886}), "2024-01-01"},
        {FieldValue::logical(true), "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plainValueText(c.value), QString::fromUtf8(c.text)) << c.text;
}

TEST(ChangeList, EveryChangedFieldIsOneLineOfFiveColumns)
{
    RecordChange keyed;
    keyed.table = QStringLiteral("MGLis.DB");
    // The tab and the backslash in this key must come out as a backslash with a t and as two
    // backslashes, or the columns could not be told apart.
    keyed.key = {{QStringLiteral("Codice_Articolo"), FieldValue::text(QStringLiteral("A\t1\\"))},
                 {QStringLiteral("Codice_Listino"), FieldValue::text(QStringLiteral("L1"))}};
    // Two changed fields give two lines with the same key; a null new value leaves the last column
    // empty but keeps its tab.
    keyed.fields = {{QStringLiteral("Percentuale_IVA"), FieldValue::floating(20), FieldValue::floating(22)},
                    {QStringLiteral("Descrizione"), FieldValue::text(QStringLiteral("due\nrighe\r")),
                     FieldValue::null()}};
    RecordChange unkeyed;
    unkeyed.table = QStringLiteral("Bolli.DB");
    // Without key fields the second column gives the position, here n. 3.
    unkeyed.position = 3;
    unkeyed.fields = {{QStringLiteral("CodiceIVABolli"), FieldValue::text(QStringLiteral("20")),
                       FieldValue::text(QStringLiteral("22"))}};

    QByteArray list = changeListHeader();
    appendChangeLines(list, keyed);
    appendChangeLines(list, unkeyed);
    EXPECT_EQ(list, "Tabella\tChiave\tCampo\tValore precedente\tValore nuovo\n"
                    "MGLis.DB\tCodice_Articolo=A\\t1\\\\;Codice_Listino=L1\tPercentuale_IVA\t20\t22\n"
                    "MGLis.DB\tCodice_Articolo=A\\t1\\\\;Codice_Listino=L1\tDescrizione\tdue\\nrighe\\r\t\n"
                    "Bolli.DB\tn. 3\tCodiceIVABolli\t20\t22\n");
}

} // namespace
} // namespace sostavo

// Walk order (key, non-key and no IndexFieldNames), FindKey and reading blank fields.
#include "StoreTestSupport.h"

#include "data/Errors.h"

#include <gmock/gmock.h>

#include <algorithm>

using namespace sostavo;
using namespace sostavo::storetest;
using ::testing::ElementsAre;

namespace
{

// Written in the order B, A, C, D; the writer stores a keyed table in key order.
fixture::TableSpec articles()
{
    // Held by the row lambda through a reference, so each record is laid out from this same spec.
    // The records are evaluated in the list first and assigned to it afterwards.
    auto tableSpec = fixture::mgartTable();
    // A null description becomes a default FieldValue, a blank field, instead of going through
    // text(). Prezzoivato is never passed, so it stays blank in each record, which the blank field
    // test relies on.
    const auto row = [&](const char* code, const char* description, FieldValue iva, FieldValue price) {
        return fixture::makeRecord(tableSpec,
                                   {{"Codice", text(code)},
                                    {"Descrizione", description ? text(description) : FieldValue()},
                                    {"CodiceIva", iva},
                                    {"Prezzounitario", price}});
    };
    // The values are picked for ties and blanks: A and C share "beta", B and C share "22", and D
    // has nothing but its key. An order by Descrizione or CodiceIva therefore differs from the key
    // order and has a tie to settle.
    tableSpec.records = {
        row("B", "zeta", text("22"), FieldValue::floating(2)),
        row("A", "beta", text("10"), FieldValue::floating(1)),
        row("C", "beta", text("22"), FieldValue::floating(3)),
        row("D", nullptr, FieldValue(), FieldValue()),
    };
    return tableSpec;
}

// Unkeyed, spread over many part-filled 1 KB blocks, amounts of both signs in no order.
fixture::TableSpec stampDuties(int count)
{
    auto tableSpec = fixture::bolliTable();
    tableSpec.blockSizeKb = 1;
    tableSpec.fillFactor = 0.4;
    for (int i = 0; i < count; ++i) {
        // For count 300, 37 has no common factor with it, so the remainder takes each value from 0
        // to 299 once and no two amounts are equal. i = 0 gives -149.75, i = 1 gives 37 - 150 +
        // 0.25 = -112.75. Quarters are exact in a double, so a test may compare them with ==.
        const double amount = ((i * 37) % count) - count / 2 + 0.25;
        tableSpec.records.push_back(
            fixture::makeRecord(tableSpec, {{"CodiceIVABolli", FieldValue::text(QString::number(i))},
                                            {"Importo", FieldValue::floating(amount)}}));
    }
    return tableSpec;
}

} // namespace

TEST(StoreWalk, FollowsIndexFieldNamesOrTheFileOrder)
{
    TableFolder folder;
    folder.write(articles());
    const QString file = QStringLiteral("mgart.DB");

    struct Case {
        const char* indexFieldNames;
        QStringList codes;
    };
    // Each order follows from the four articles. By Descrizione: D blank, then A and C with
    // "beta", then B with "zeta". By CodiceIva and Codice: D blank, A with "10", then B and C,
    // both "22", told apart by their code.
    const Case cases[] = {
        {"Codice", {"A", "B", "C", "D"}},               // the key: the chain's own order
        {"", {"A", "B", "C", "D"}},                     // none: the chain's order
        {"Descrizione", {"D", "A", "C", "B"}},          // blank first; equal values keep file order
        {"CodiceIva;Codice", {"D", "A", "B", "C"}},     // not the key: sorted by both fields
        {"descrizione ; CODICE", {"D", "A", "C", "B"}}, // names in any case
    };
    for (const Case& c : cases) {
        // Opened anew for each case, so no position or order is carried over from the case before.
        auto table = folder.open(file, QString::fromLatin1(c.indexFieldNames));
        EXPECT_EQ(walk(*table, QStringLiteral("Codice")), c.codes) << c.indexFieldNames;
    }
}

TEST(StoreWalk, UnkeyedTableAcrossBlocksInChainOrderOrSortedByANumber)
{
    TableFolder folder;
    const int count = 300;
    folder.write(stampDuties(count));

    auto plain = folder.open(QStringLiteral("Bolli.DB"));
    EXPECT_EQ(plain->RecordCount(), count);
    const QStringList codes = walk(*plain, QStringLiteral("CodiceIVABolli"));
    // Stops the test on a wrong size, because the loop below indexes codes up to count - 1.
    ASSERT_EQ(codes.size(), count);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(codes[i], QString::number(i));
    // The walk has run to the end, so the current record must still be the last one written,
    // "299", and not a blank position past it.
    EXPECT_EQ(plain->ReadField(QStringLiteral("CodiceIVABolli")).toText(), QString::number(count - 1))
        << "Next on the last record stays there";

    auto sorted = folder.open(QStringLiteral("Bolli.DB"), QStringLiteral("Importo"));
    sorted->First();
    // Lower than any amount in the table, so the first comparison always passes.
    double previous = -1e300;
    // Next also runs after the last record has been read, which is harmless because it stays
    // there. The loop is bounded by the count and not by an end-of-table test.
    for (int i = 0; i < count; ++i, sorted->Next()) {
        const double amount = sorted->ReadField(QStringLiteral("Importo")).toFloat();
        ASSERT_LE(previous, amount) << "at " << i;
        previous = amount;
    }
    // With Importo as the index, FindKey takes an amount. -1.75 is in the table once, from the
    // remainder 148: 148 - 150 + 0.25.
    ASSERT_TRUE(sorted->FindKey(FieldValue::floating(-1.75)));
    EXPECT_EQ(sorted->ReadField(QStringLiteral("Importo")).toFloat(), -1.75);
}

TEST(StoreWalk, AnUnkeyedTableSortedOnFieldsSharingTheirFirstBytesKeepsEqualRecordsInChainOrder)
{
    // Sorted on an amount, then a code: the amount's eight bytes alone do not order records of
    // the same amount, and records equal on both keep the order of the file.
    auto layout = fixture::bolliTable();
    layout.blockSizeKb = 1;
    layout.fillFactor = 0.5;
    // The expected order is worked out in memory from these rows, apart from the store. The tag is
    // the record's place in the file and is also written to CodiceIVASpesePostali, so records
    // equal in both sort fields can still be told apart.
    struct Row {
        double amount;
        QString code;
        int tag;
    };
    std::vector<Row> rows;
    for (int i = 0; i < 600; ++i) {
        // Five amounts (-3 to 3 in steps of 1.5) and four codes (A to D) make 20 pairs that repeat
        // every 20 records, so each pair occurs 30 times. i = 0 gives -3 and "A", as do 20, 40 and
        // so on; i = 1 gives 1.5 and "D".
        rows.push_back({((i * 13) % 5 - 2) * 1.5, QString(QChar(u'A' + (i * 7) % 4)), i});
        layout.records.push_back(
            fixture::makeRecord(layout, {{"CodiceIVABolli", FieldValue::text(rows.back().code)},
                                         {"CodiceIVASpesePostali", FieldValue::text(QString::number(i))},
                                         {"Importo", FieldValue::floating(rows.back().amount)}}));
    }
    TableFolder folder;
    folder.write(layout);
    // It has to be a stable sort: rows equal in amount and code must keep their rising tags, as
    // the table is expected to do. The result starts 0, 20, 40, the records with -3 and "A". The
    // file is already written, so reordering rows here does not touch it.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.amount != b.amount ? a.amount < b.amount : a.code < b.code;
    });
    QStringList expected;
    for (const Row& row : rows)
        expected << QString::number(row.tag);
    auto sorted = folder.open(QStringLiteral("Bolli.DB"), QStringLiteral("Importo;CodiceIVABolli"));
    EXPECT_EQ(walk(*sorted, QStringLiteral("CodiceIVASpesePostali")), expected);
}

TEST(StoreWalk, FindKeyMatchesTheWholeFirstIndexFieldAsAWriteWouldStoreIt)
{
    TableFolder folder;
    auto tableSpec = fixture::codIvaTable();
    // "22" is the beginning of "220", so a search that compared only a prefix could stop at the
    // wrong record. The codes are in text order, which puts "4" after "220".
    for (const char* code : {"10", "22", "220", "4"})
        tableSpec.records.push_back(
            fixture::makeRecord(tableSpec, {{"Codice", text(code)}, {"Descrizione", text(code)}}));
    folder.write(tableSpec);
    auto table = folder.open(QStringLiteral("tabcodiva.DB"), QStringLiteral("Codice"));

    struct Case {
        FieldValue key;
        bool found;
        const char* current; // Codice of the current record afterwards
    };
    // The order of the cases matters: they run on one open table, and a failed search is expected
    // to leave the record the last successful one found. The three misses expect "4" because the
    // search for "4" comes before them. The closing "10" shows that a search after misses still
    // reaches a record further back.
    const Case cases[] = {
        {text("22"), true, "22"},                             // not "220": the whole field must match
        {text("2209"), true, "220"},                          // cut to the field's 3 characters
        {text("4"), true, "4"},      {text("5"), false, "4"}, // not found: the current record stays
        {text(""), false, "4"},                               // blank: no record has a blank code
        {text("22 "), false, "4"},                            // trailing blank is part of the value
        {text("10"), true, "10"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(table->FindKey(c.key), c.found) << qPrintable(c.key.toText());
        EXPECT_EQ(table->ReadField(QStringLiteral("Codice")).toText(), QString::fromLatin1(c.current))
            << qPrintable(c.key.toText());
    }
}

TEST(StoreWalk, FindKeyOnANonKeyIndexGivesTheFirstOfEqualValuesInWalkOrder)
{
    TableFolder folder;
    folder.write(articles());
    // Descrizione is not the key, so the walk order here is D, A, C, B.
    auto table = folder.open(QStringLiteral("mgart.DB"), QStringLiteral("Descrizione"));

    ASSERT_TRUE(table->FindKey(text("beta")));
    EXPECT_EQ(table->ReadField(QStringLiteral("Codice")).toText(), QStringLiteral("A"));
    // Next follows the Descrizione order from the record found, so it reaches the other "beta", C.
    // In key order it would have come to B.
    table->Next();
    EXPECT_EQ(table->ReadField(QStringLiteral("Codice")).toText(), QStringLiteral("C"));
    // An empty text finds a field stored as blank. The search also goes back from C to the first
    // record of the walk, so it does not depend on where the table stands.
    ASSERT_TRUE(table->FindKey(text(""))); // the record with a blank description
    EXPECT_EQ(table->ReadField(QStringLiteral("Codice")).toText(), QStringLiteral("D"));
    ASSERT_TRUE(table->FindKey(text("zeta")));
    EXPECT_EQ(table->ReadField(QStringLiteral("Codice")).toText(), QStringLiteral("B"));

    auto unindexed = folder.open(QStringLiteral("mgart.DB"));
    ASSERT_TRUE(unindexed->FindKey(text("C"))) << "without IndexFieldNames FindKey uses the primary key";
    EXPECT_EQ(unindexed->ReadField(QStringLiteral("Descrizione")).toText(), QStringLiteral("beta"));
}

TEST(StoreWalk, BlankFieldsReadAsNullAndAnEmptyTableHasNoRecord)
{
    TableFolder folder;
    folder.write(articles());
    auto table = folder.open(QStringLiteral("mgart.DB"), QStringLiteral("Codice"));
    ASSERT_TRUE(table->FindKey(text("D")));
    // D was given no value for the first three fields, and no article has a Prezzoivato. Text and
    // number fields alike must read as null, not as "" or 0.
    for (const char* name : {"Descrizione", "CodiceIva", "Prezzounitario", "Prezzoivato"})
        EXPECT_TRUE(table->ReadField(QString::fromLatin1(name)).isNull()) << name;
    ASSERT_TRUE(table->FindKey(text("A")));
    EXPECT_EQ(table->ReadField(QStringLiteral("Prezzounitario")), FieldValue::floating(1));

    // The spec has no records, so this writes a table with a header and no current record.
    folder.write(fixture::bolliTable());
    auto empty = folder.open(QStringLiteral("Bolli.DB"));
    EXPECT_EQ(empty->RecordCount(), 0);
    // Neither call may throw on an empty table; the read below then gives null, while Edit, which
    // needs a record, throws.
    empty->First();
    empty->Next();
    EXPECT_TRUE(empty->ReadField(QStringLiteral("CodiceIVABolli")).isNull());
    EXPECT_THROW(empty->Edit(), StoreError);
    EXPECT_THROW(empty->FindKey(text("22")), StoreError) << "no index and no key to search";
}

TEST(StoreWalk, ReadsARealKeyedSampleInKeyOrder)
{
    TableFolder folder;
    folder.copySample(QStringLiteral("leonhad__paradoxdriver/geog/County.DB"));
    // The name is given in lower case although the sample is County.DB, so the table has to be
    // found whatever the case of its name.
    auto table = folder.open(QStringLiteral("county.db"), QStringLiteral("CountyID"));
    EXPECT_EQ(table->RecordCount(), 3218);
    ASSERT_TRUE(table->FindKey(FieldValue::integer(2)));
    EXPECT_EQ(table->ReadField(QStringLiteral("County")).toText(), QStringLiteral("Acadia"));
    // A key that is not there returns false and leaves the record of CountyID 2 current, which the
    // next line checks.
    EXPECT_FALSE(table->FindKey(FieldValue::integer(999999)));
    EXPECT_EQ(table->ReadField(QStringLiteral("County")).toText(), QStringLiteral("Acadia"));
}

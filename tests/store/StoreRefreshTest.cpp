// Refresh after another program changed the file: new values, added and removed records, with
// the current record kept (or the nearest following one when it is gone).
#include "StoreTestSupport.h"

#include "data/Errors.h"

#include <gmock/gmock.h>

using namespace sostavo;
using namespace sostavo::storetest;

namespace
{

// Rewrites a table file behind an open handle, calls Refresh and checks which record is current
// and what it holds. Rows are described as Article values, turned into a table by articles and
// written through TableFolder; current then reads one field of the record the handle stands on.
// The order matters throughout: the handle is opened and positioned first, so that it has an older
// state to compare with the new file. The last test adds an exclusive hold, under which Refresh
// keeps the values already read and FlushWrites refuses to overwrite foreign changes.
struct Article {
    const char* code;
    const char* description;
    const char* iva;
};

// Fills three fields and keeps the rows in the order given; callers list them by ascending code.
fixture::TableSpec articles(const std::vector<Article>& rows)
{
    auto tableSpec = fixture::mgartTable();
    for (const Article& a : rows)
        tableSpec.records.push_back(fixture::makeRecord(
            tableSpec,
            {{"Codice", text(a.code)}, {"Descrizione", text(a.description)}, {"CodiceIva", text(a.iva)}}));
    return tableSpec;
}

// B and D share the description "due" on purpose, for the test that orders by description. Tests
// also change rows by index, 0 being A and 4 being E, so the order here matters.
const std::vector<Article> FiveArticles = {
    {"A", "uno", "22"}, {"B", "due", "22"}, {"C", "tre", "10"}, {"D", "due", "4"}, {"E", "cinque", "22"},
};

// Reads without moving, so it shows where the last call left the table.
QString current(TableStore& table, const char* field = "Codice")
{
    return table.ReadField(QString::fromLatin1(field)).toText();
}

} // namespace

TEST(StoreRefresh, SeesAChangedValueRightAfterOpening)
{
    TableFolder folder;
    folder.write(articles(FiveArticles));
    auto table = folder.open(QStringLiteral("mgart.DB"), QStringLiteral("Codice"));

    auto changed = FiveArticles;
    changed[0].iva = "21"; // same size, written within the same second as the first version
    folder.write(articles(changed));
    table->Refresh();
    EXPECT_EQ(current(*table), QStringLiteral("A"));
    EXPECT_EQ(current(*table, "CodiceIva"), QStringLiteral("21"));

    table->Refresh(); // nothing changed since: same state
    EXPECT_EQ(current(*table, "CodiceIva"), QStringLiteral("21"));
}

TEST(StoreRefresh, SeesAChangeThatKeptTheFileSizeAndModificationTime)
{
    TableFolder folder;
    folder.write(articles(FiveArticles));
    const QString path = folder.filePath(QStringLiteral("mgart.DB"));
    // Taken before the rewrite, to be put back on the new file afterwards.
    const QDateTime modified = QFileInfo(path).lastModified();
    auto table = folder.open(QStringLiteral("mgart.DB"), QStringLiteral("Codice"));

    auto changed = FiveArticles;
    changed[0].description = "UNO";
    folder.write(articles(changed));
    {
        // Setting the time needs an open file, and ReadWrite opens it without truncating. The
        // scope closes it before the time is checked and the table refreshed.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    // Makes sure the file system kept the old time exactly. Otherwise Refresh could notice the
    // change from the time alone and the test would prove nothing about content.
    ASSERT_EQ(QFileInfo(path).lastModified(), modified);
    table->Refresh();
    EXPECT_EQ(current(*table, "Descrizione"), QStringLiteral("UNO"));
}

TEST(StoreRefresh, SeesAChangeFarIntoALargeFile)
{
    // Past the first few megabytes, which the refresh compares before anything else.
    TableFolder folder;
    const int count = 60000;
    const auto writeArticles = [&](const char* lastIva) {
        auto tableSpec = fixture::mgartTable();
        int i = 0;
        fixture::writeTable(folder.path(), tableSpec, [&](std::vector<FieldValue>& record) {
            // Returning false ends the table. Records 0 to 59999 are produced one at a time, so
            // the codes run from 000000 to 059999.
            if (i == count)
                return false;
            // Padding to six digits makes text order equal number order; unpadded, "10" would sort
            // before "9". Only the last record takes lastIva, which puts the difference between
            // two versions near the end of the data.
            record = fixture::makeRecord(
                tableSpec,
                {{"Codice", FieldValue::text(QString::number(i).rightJustified(6, QLatin1Char('0')))},
                 {"CodiceIva", text(i == count - 1 ? lastIva : "22")}});
            ++i;
            return true;
        });
    };
    writeArticles("22");
    // Guards the premise: the file must exceed 5 << 20, or 5242880 bytes, so that the last record
    // lies well past the part compared first.
    ASSERT_GT(QFileInfo(folder.filePath(QStringLiteral("mgart.DB"))).size(), 5 << 20);
    auto table = folder.open(QStringLiteral("mgart.DB"), QStringLiteral("Codice"));
    // An unchanged refresh comes first, so the later one must detect the change even after an
    // earlier one found none.
    table->Refresh();

    writeArticles("4");
    table->Refresh();
    // The change far away must leave the position alone: the table still stands on the first
    // record, whose value is the old one.
    EXPECT_EQ(current(*table), QStringLiteral("000000"));
    EXPECT_EQ(current(*table, "CodiceIva"), QStringLiteral("22"));
    ASSERT_TRUE(table->FindKey(text("059999")));
    EXPECT_EQ(current(*table, "CodiceIva"), QStringLiteral("4"));
}

TEST(StoreRefresh, KeepsTheCurrentRecordAcrossChangesByAnotherProgram)
{
    struct Case {
        const char* name;
        std::vector<Article> rewritten;
        const char* expectedCurrent; // was "C"
        const char* expectedIva;     // of the record then current
        int expectedCount;
    };
    // In "current removed", C is gone and D follows it, so D becomes current with 4 and four
    // records remain. When nothing follows, the table goes to the first record, A, and not to B,
    // the last one left.
    const Case cases[] = {
        {"value changed",
         {{"A", "uno", "22"},
          {"B", "due", "22"},
          {"C", "tre", "5"},
          {"D", "due", "4"},
          {"E", "cinque", "22"}},
         "C",
         "5",
         5},
        {"records added before and after",
         {{"0", "zero", "22"},
          {"A", "uno", "22"},
          {"B", "due", "22"},
          {"BB", "bis", "22"},
          {"C", "tre", "10"},
          {"D", "due", "4"},
          {"E", "cinque", "22"},
          {"F", "sei", "22"}},
         "C",
         "10",
         8},
        {"current removed",
         {{"A", "uno", "22"}, {"B", "due", "22"}, {"D", "due", "4"}, {"E", "cinque", "22"}},
         "D",
         "4",
         4},
        {"current and all after it removed", {{"A", "uno", "22"}, {"B", "due", "22"}}, "A", "22", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* index : {"Codice", ""}) { // a sort of ours and the chain order of the key
            SCOPED_TRACE(index);
            // Each of the eight runs, four cases by two orders, gets a new folder and handle, so
            // no position or content carries over.
            TableFolder folder;
            folder.write(articles(FiveArticles));
            auto table = folder.open(QStringLiteral("mgart.DB"), QString::fromLatin1(index));
            ASSERT_TRUE(table->FindKey(text("C")));
            folder.write(articles(c.rewritten));
            table->Refresh();
            EXPECT_EQ(table->RecordCount(), c.expectedCount);
            EXPECT_EQ(current(*table), QString::fromLatin1(c.expectedCurrent));
            EXPECT_EQ(current(*table, "CodiceIva"), QString::fromLatin1(c.expectedIva));
            // Steps on from the refreshed position before walking, because walk starts again from
            // First and would not exercise that move.
            table->Next();
            EXPECT_EQ(walk(*table, QStringLiteral("Codice")).size(), c.expectedCount);
        }
    }
}

TEST(StoreRefresh, KeepsTheSameRecordAmongEqualValuesOfANonKeyOrder)
{
    TableFolder folder;
    folder.write(articles(FiveArticles));
    // By description the order is E, B, D, C, A. FindKey stops at B, the first "due", and Next
    // reaches D.
    auto table = folder.open(QStringLiteral("mgart.DB"), QStringLiteral("Descrizione"));
    ASSERT_TRUE(table->FindKey(text("due")));
    table->Next();
    ASSERT_EQ(current(*table), QStringLiteral("D")); // the second "due"

    auto changed = FiveArticles;
    // Changes E, a record other than the current one, to force a reload. Finding the place again
    // by description alone would land on B, so the record itself has to be recognised.
    changed[4].iva = "10";
    folder.write(articles(changed));
    table->Refresh();
    EXPECT_EQ(current(*table), QStringLiteral("D"));
}

TEST(StoreRefresh, UnkeyedTableKeepsThePosition)
{
    TableFolder folder;
    auto tableSpec = fixture::bolliTable();
    for (const char* code : {"a", "b", "c"})
        tableSpec.records.push_back(fixture::makeRecord(tableSpec, {{"CodiceIVABolli", text(code)}}));
    folder.write(tableSpec);
    auto table = folder.open(QStringLiteral("Bolli.DB"));
    // Moves to the second record, "b". Its only filled field is about to change, so staying there
    // can rest on nothing but the position.
    table->Next();
    tableSpec.records[1] = fixture::makeRecord(tableSpec, {{"CodiceIVABolli", text("B")}});
    folder.write(tableSpec);
    table->Refresh();
    EXPECT_EQ(current(*table, "CodiceIVABolli"), QStringLiteral("B"));

    // Cuts the table to one record, so the second position no longer exists and the table has to
    // fall back to "a".
    tableSpec.records.resize(1);
    folder.write(tableSpec);
    table->Refresh();
    EXPECT_EQ(table->RecordCount(), 1);
    EXPECT_EQ(current(*table, "CodiceIVABolli"), QStringLiteral("a"));
}

TEST(StoreRefresh, UnderARunsHoldTheTableIsReadThroughTheHoldOnceAndEveryWriteStillChecked)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "the hold keeps even this test out of the file, as it keeps every program out";
#else
    // Another program's change, written in place over the file: here it can get past the hold,
    // which only programs that look for it respect on this system.
    TableFolder folder;
    // Builds the changed table in a folder of its own, then copies its bytes over the existing
    // file without replacing it, so a descriptor already open sees the change. Equal sizes
    // guarantee that no old tail remains.
    const auto patch = [&](const char* iva) {
        TableFolder other;
        auto changed = FiveArticles;
        changed[0].iva = iva;
        other.write(articles(changed));
        QFile file(folder.filePath(QStringLiteral("mgart.DB")));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray bytes = other.bytes(QStringLiteral("mgart.DB"));
        ASSERT_EQ(file.size(), bytes.size());
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    // Searches for A again before reading, so the result does not depend on where earlier steps
    // left the table. EXPECT is used because ASSERT cannot appear in a lambda that returns a
    // value.
    const auto ivaOfA = [](TableStore& table) {
        EXPECT_TRUE(table.FindKey(text("A")));
        return current(table, "CodiceIva");
    };
    folder.write(articles(FiveArticles));
    auto table = folder.open(QStringLiteral("mgart.DB"), QStringLiteral("Codice"));
    const QStringList fields{QStringLiteral("CodiceIva")};

    // Changed after the table was read, before the hold: read again through the hold.
    patch("21");
    table->BeginExclusiveWrite(fields);
    EXPECT_EQ(ivaOfA(*table), QStringLiteral("21"));

    // Changed behind the hold: a Refresh reads nothing while the hold lasts.
    patch("19");
    table->Refresh();
    // The disk now says 19, yet the handle still answers 21, as read when the hold began.
    EXPECT_EQ(ivaOfA(*table), QStringLiteral("21"));

    // Held again after letting go: read again through the new hold.
    table->EndExclusiveWrite();
    table->BeginExclusiveWrite(fields);
    EXPECT_EQ(ivaOfA(*table), QStringLiteral("19"));

    // And a record whose bytes on the disk are no longer what was read is never written.
    patch("18");
    // Taken after the patch, so it holds the foreign 18 while the handle still believes 19.
    const QByteArray changedBehind = folder.bytes(QStringLiteral("mgart.DB"));
    ASSERT_TRUE(table->FindKey(text("A")));
    table->Edit();
    table->WriteField(QStringLiteral("CodiceIva"), text("22"));
    // Post is outside the try block and must succeed: the comparison with the disk is expected at
    // FlushWrites.
    table->Post();
    try {
        table->FlushWrites();
        ADD_FAILURE() << "written over another program's change";
    } catch (const StoreError& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr("modificato da un altro programma"));
    }
    // The refused flush must leave the foreign version intact, with not even part of the record
    // written.
    EXPECT_EQ(folder.bytes(QStringLiteral("mgart.DB")), changedBehind);
    // Ending the bracket after a refused flush must not throw either.
    table->EndExclusiveWrite();
#endif
}

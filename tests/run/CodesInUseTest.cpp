// The codes in use on small books made for it: codes the VAT table lacks, price-list rows of a
// missing article, blank codes, a code in another letter case, count fields of the invoicing and
// stamp-duty tables, and a number field compared as the run compares it; then
// `sostavo-run --codes-in-use` as a user runs it.
#include "RunDatabase.h"
#include "RunTool.h"

#include "run/CodesInUse.h"
#include "support/JournalCrash.h"

#include <gtest/gtest.h>

#include <vector>

namespace sostavo::test
{
namespace
{

// One row the VAT table part of the result should hold. The four counts of uses are filled by
// position: articles, price-list rows, customers, then the invoicing and stamp-duty fields. Empty
// braces stand for a code that nothing uses.
struct Expected {
    const char* code;
    const char* description;
    const char* rate;
    CodeUses uses;
};

// Compares position by position, so the order of the codes is checked along with their contents.
void expectKnown(const CodesInUse& found, const std::vector<Expected>& expected)
{
    // Fatal, because the loop indexes found.codes up to the expected size. ASSERT_EQ leaves just
    // this helper: the calling test goes on to its next check.
    ASSERT_EQ(found.codes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const VatCodeUse& code = found.codes[i];
        SCOPED_TRACE(expected[i].code);
        EXPECT_EQ(code.code, QString::fromUtf8(expected[i].code));
        EXPECT_EQ(code.description, QString::fromUtf8(expected[i].description));
        // rateText gives the rate as the user reads it: 5.5 becomes "5,5", and a blank rate
        // becomes an empty text.
        EXPECT_EQ(rateText(code.rate), QString::fromUtf8(expected[i].rate));
        // The four counts are streamed by hand so that a failure shows them in the order of the
        // expected braces.
        EXPECT_EQ(code.uses, expected[i].uses) << code.uses.articles << " " << code.uses.priceListRows << " "
                                               << code.uses.customers << " " << code.uses.settings;
    }
}

// A code outside the VAT table has no description or rate to compare, so the code and its counts
// are the whole check. Order matters here too.
void expectUnknown(const CodesInUse& found, const std::vector<std::pair<const char*, CodeUses>>& expected)
{
    ASSERT_EQ(found.unknown.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(found.unknown[i].code, QString::fromUtf8(expected[i].first));
        EXPECT_EQ(found.unknown[i].uses, expected[i].second);
    }
}

// The VAT table of RunDatabase (20, 21, 22, ND without description, NR without rate) and books
// that use it, and codes it lacks, in every place.
void fillBooks(RunDatabase& db)
{
    // A code whose text differs from its rate. It also shows that the table is ordered by text:
    // "5" comes after "22".
    db.addCode("5", "Aliquota 5,5%", num(5.5));
    db.addArticle("A1", txt("20"));
    db.addArticle("A2", txt("20"));
    db.addArticle("A3", txt("22"));
    db.addArticle("A4", txt("X9"));  // a code the VAT table lacks
    db.addArticle("A5", blank);      // no code
    db.addArticle("A6", txt("nr"));  // not NR: the run compares codes as they are written
    db.addArticle("A7", txt("   ")); // spaces only: no code either
    // Price-list uses are counted by row, not by article: A1 stands in two lists, so code 20 gets
    // two rows from it.
    for (const char* list : {"L1", "L2"})
        db.addListRow("A1", list, num(20));
    db.addListRow("A3", "L1", num(22));
    // The row holds the number 9, but it counts for X9, the code of its article A4. No code "9"
    // may appear among the results.
    db.addListRow("A4", "L1", num(9));
    db.addListRow("A5", "L1", num(0)); // an article without code: its row has none
    // These three rows make up rowsWithoutArticle. Their number 20 must not raise the rows of code
    // 20, which stay at the two of A1.
    for (const char* list : {"L1", "L2", "L3"})
        db.addListRow("A9", list, num(20)); // no such article
    db.addCustomer("C1", txt("22"));
    db.addCustomer("C2", txt("NR"));
    db.addCustomer("C3", blank);
    db.addCustomer("C4", txt("X9"));
    db.addCustomer("C5", txt("Y1"));
    db.addInvoicing("D1", txt("20"), txt("20")); // two fields of one record: two uses
    // Fields are counted one by one: the blank one adds nothing, the other is the single use of
    // code 21.
    db.addInvoicing("D2", blank, txt("21"));
    // One record can feed both lists: 22 is a code of the table, Z7 is not.
    db.addStamp(txt("22"), txt("Z7"));
    db.addStamp(txt("5"), blank);
}

// The figures follow from fillBooks. Code 20, for instance, has articles A1 and A2, the rows of A1
// in L1 and L2, no customer, and both fields of D1: {2, 2, 0, 2}.
TEST(CodesInUse, EachCodeIsCountedWhereTheRunWouldFindItAndTheMissingOnesApart)
{
    RunDatabase db;
    fillBooks(db);
    db.write();
    const CodesInUse found = codesInUse(*db.dm);

    // In the VAT table's order, its key's.
    expectKnown(found, {
                           {"20", "Aliquota 20%", "20", {2, 2, 0, 2}},
                           {"21", "Aliquota 21%", "21", {0, 0, 0, 1}},
                           {"22", "Aliquota 22%", "22", {1, 1, 1, 1}},
                           {"5", "Aliquota 5,5%", "5,5", {0, 0, 0, 1}},
                           {"ND", "", "10", {}},
                           {"NR", "Non rilevante", "", {0, 0, 1, 0}},
                       });
    // Numbers in their order, letters as in a dictionary.
    expectUnknown(found, {
                             {"nr", {1, 0, 0, 0}},
                             {"X9", {1, 1, 1, 0}},
                             {"Y1", {0, 0, 1, 0}},
                             {"Z7", {0, 0, 0, 1}},
                         });
    // A9 in L1, L2 and L3. The row of A5 is not among them, since that article exists and merely
    // has no code.
    EXPECT_EQ(found.rowsWithoutArticle, 3);
}

TEST(CodesInUse, ANumberFieldHoldsTheCodesWhoseTextIsItsNumber)
{
    RunDatabase db;
    // Empties the VAT table that RunDatabase starts with, so that the three codes added next are
    // all it holds.
    db.codIva.records.clear();
    db.addCode("022", "Aliquota 22% (vecchio codice)", num(22));
    db.addCode("22", "Aliquota 22%", num(22));
    // A code whose text is no number cannot equal a number field, so it is expected without uses.
    db.addCode("E15", "Esente", blank);
    // Turns the customers' code field into a number field. This has to come before write(), as do
    // the customers whose values are numbers.
    fixture::field(db.cgana, QStringLiteral("Esenzioneiva")) = {QStringLiteral("Esenzioneiva"), 'N', 0};
    db.addCustomer("C1", num(22)); // equal to "22" and to "022" as the run compares them
    db.addCustomer("C2", num(22));
    // No code reads as 7, so the number itself, written as "7", is expected among the codes the
    // table lacks.
    db.addCustomer("C3", num(7));
    db.addCustomer("C4", blank);
    db.write();
    const CodesInUse found = codesInUse(*db.dm);

    // C1 and C2 count under both "022" and "22", so the customer column adds up to four for two
    // customers.
    expectKnown(found, {
                           {"022", "Aliquota 22% (vecchio codice)", "22", {0, 0, 2, 0}},
                           {"22", "Aliquota 22%", "22", {0, 0, 2, 0}},
                           {"E15", "Esente", "", {}},
                       });
    expectUnknown(found, {{"7", {0, 0, 1, 0}}});
    EXPECT_EQ(found.rowsWithoutArticle, 0);
}

TEST(CodesInUseCommand, PrintsTheTableAndWritesNothing)
{
    RunDatabase db;
    fillBooks(db);
    db.write();
    // The test lets go of its own database before it takes the bytes and before the tool opens the
    // folder.
    db.dm.reset();
    const auto before = db.allFileBytes();

    const ToolResult result = runTool({"--db", db.dir.path(), "--codes-in-use"});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
    // The whole output is compared, spacing included: codes and descriptions are aligned left,
    // numbers right, and a blank description or rate leaves its column empty. The counts are those
    // of the first test, which uses the same books.
    EXPECT_EQ(result.out.toStdString(),
              "Codice  Descrizione    Aliquota  Articoli  Righe listino  Clienti  Fatturazione/bolli\n"
              "20      Aliquota 20%         20         2              2        0                   2\n"
              "21      Aliquota 21%         21         0              0        0                   1\n"
              "22      Aliquota 22%         22         1              1        1                   1\n"
              "5       Aliquota 5,5%       5,5         0              0        0                   1\n"
              "ND                           10         0              0        0                   0\n"
              "NR      Non rilevante                   0              0        1                   0\n"
              "\n"
              "Codici in uso assenti dalla tabella dei codici IVA:\n"
              "Codice  Articoli  Righe listino  Clienti  Fatturazione/bolli\n"
              "nr             1              0        0                   0\n"
              "X9             1              1        1                   0\n"
              "Y1             0              0        1                   0\n"
              "Z7             0              0        0                   1\n"
              "\n"
              "Righe listino senza articolo: 3\n");
    EXPECT_EQ(db.allFileBytes(), before);
}

TEST(CodesInUseCommand, IsUsedWithTheFolderAloneAndWaitsForARecoveryAsAPreviewDoes)
{
    RunDatabase db;
    fillBooks(db);
    db.write();
    db.dm.reset();
    const auto before = db.allFileBytes();
    const QString d = db.dir.path();

    // Here says is the complete message after the program's name, not a fragment of it.
    struct Case {
        const char* name;
        QStringList arguments;
        const char* says;
    };
    const Case cases[] = {
        {"without --db", {"--codes-in-use"}, "Manca l'opzione --db."},
        {"with a code",
         {"--db", d, "--codes-in-use", "--old", "20"},
         "L'opzione --codes-in-use si usa solo con --db: togliere --old."},
        {"with a section",
         {"--db", d, "--articles", "--codes-in-use"},
         "L'opzione --codes-in-use si usa solo con --db: togliere --articles."},
        {"with a change list",
         {"--db", d, "--codes-in-use", "--changes", d + "/x.tsv"},
         "L'opzione --codes-in-use si usa solo con --db: togliere --changes."},
        {"with the history",
         {"--db", d, "--codes-in-use", "--history"},
         "Le opzioni --codes-in-use e --history non si usano insieme."},
        {"given a value", {"--db", d, "--codes-in-use=si"}, "L'opzione --codes-in-use non vuole un valore."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolResult result = runTool(c.arguments);
        // Status 2 means that the line itself was refused; the folder awaiting recovery further
        // down gives 1.
        EXPECT_EQ(result.exitCode, 2);
        // The blank line and "Uso:" are part of the compared text, so nothing may follow the
        // message before the usage.
        EXPECT_TRUE(result.err.startsWith(QStringLiteral("sostavo-run: ") + QString::fromUtf8(c.says) +
                                          QStringLiteral("\n\nUso:")))
            << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
    }

    // Leaves the journal of an interrupted run for this folder. The bytes in before were taken
    // earlier, so the last check also requires that the journal has not altered the books.
    journalOfADeadRun(d);
    // The preview serves as the reference: its error text is what the listing has to repeat.
    const ToolResult preview = runTool({"--db", d, "--old", "20", "--new", "22", "--articles", "--dry-run"});
    const ToolResult codes = runTool({"--db", d, "--codes-in-use"});
    EXPECT_EQ(codes.exitCode, 1);
    EXPECT_EQ(preview.exitCode, 1);
    // Without this check, two empty texts would pass the comparison that follows.
    EXPECT_FALSE(codes.err.isEmpty());
    EXPECT_EQ(codes.err, preview.err);
    EXPECT_TRUE(codes.out.isEmpty()) << codes.out.toStdString();
    EXPECT_EQ(db.allFileBytes(), before);
}

} // namespace
} // namespace sostavo::test

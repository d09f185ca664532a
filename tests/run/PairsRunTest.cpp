// Several pairs of codes in one run of sostavo-run: each record changed once whatever the order of
// the pairs, the same tables as the pairs run one after another when no two share a new code, one
// journal, one entry in the history, one undo.
#include "RunDatabase.h"
#include "RunTool.h"

#include "data/Alias.h"
#include "data/journal/JournalCatalogue.h"
#include "run/RunControl.h"
#include "run/RunHistory.h"
#include "support/RefusingPostTable.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <utility>

namespace sostavo::test
{
namespace
{

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
}

// The three sections' records under the codes of three pairs (20:22, 21:10, 4:5), some records
// already under a new code and some under none of them. The price-list row A1/L2 is no fixed point
// of the separation: taken from 20 % to 22 % and then separated again at 22 %, its net price moves
// by a cent.
void fillForThreePairs(RunDatabase& db)
{
    db.addCode("10", "Aliquota 10%", num(10));
    db.addCode("4", "Aliquota 4%", num(4));
    db.addCode("5", "Aliquota 5%", num(5));
    fillThreeSections(db);
    db.addArticle("A5", txt("4"), num(50), num(52));
    db.addArticle("A6", txt("5"), num(33.33), num(35));
    db.addArticle("A7", txt("10"), num(7.77), num(8.55));
    db.addListRow("A1", "L2", num(20), num(83.33), num(100));
    db.addListRow("A5", "L2", num(4), num(48.5), num(50.44));
    db.addListRow("A6", "L2", num(5), num(30), num(31.5));
    db.addListRow("A7", "L2", num(10), num(7), num(7.7));
    db.addListRow("A2", "L2", num(21), num(99.99), num(120.99));
    db.addCustomer("C4", txt("4"));
    db.addCustomer("C5", txt("10"));
    db.addInvoicing("D2", txt("4"), txt("22"));
    db.write();
    db.dm.reset(); // the program opens the files itself
}

// The net and gross price of a price-list row, as the file holds them.
std::pair<FieldValue, FieldValue> listPrices(const RunDatabase& db, const char* article, const char* list)
{
    overrideAlias(QStringLiteral("Vusk"), db.dir.path()); // read reads the folder of the alias
    for (const Row& row : db.read(fixture::MglisFile)) {
        if (row.at(QStringLiteral("Codice_Articolo")) == txt(article) &&
            row.at(QStringLiteral("Codice_Listino")) == txt(list))
            return {row.at(QStringLiteral("Prezzo_Listino")), row.at(QStringLiteral("Prezzo_Listino_Ivato"))};
    }
    return {};
}

QStringList pairOptions(const QStringList& pairs)
{
    QStringList options;
    for (const QString& pair : pairs)
        options << "--pair" << pair;
    return options;
}

// Each record changes once, by the pair of the code it holds when the run starts (a price-list row
// by its article's): the pairs' order makes no difference, and when no two pairs share a new code
// the tables are those the pairs leave run one after another. Pairs into one code differ from
// that where the second run would take up again the rows of the articles the first moved to it:
// a separation at the rate a row already has need not give its price back.
TEST(SeveralPairs, OneRunChangesEachRecordOnceWhateverTheOrderOfThePairs)
{
    struct PairSet {
        QStringList pairs; // "old:new"
        const char* summary;
        const char* history;
        bool sharedNewCode;
    };
    const PairSet pairSets[] = {
        {{"20:22", "21:10", "4:5"},
         "articoli 4/7\nlistini 9/10\nclienti 3/5\n",
         "20 -> 22, 21 -> 10, 4 -> 5",
         false},
        {{"20:22", "21:22"}, "articoli 3/7\nlistini 6/10\nclienti 2/5\n", "20 -> 22, 21 -> 22", true},
    };
    const QStringList sections{"--articles", "--lists", "--customers"};
    const QStringList recomputations[] = {
        {},
        {"--gross-articles", "--gross-lists", "--mode", "net", "--decimals", "2"},
        {"--gross-articles", "--gross-lists", "--mode", "separation", "--decimals", "2"},
        {"--gross-articles", "--gross-lists", "--mode", "keep-gross", "--decimals", "1"},
    };
    // Every database stays until the end: a folder made where one was just deleted can get its
    // identity back on some systems (wine's file index is the inode), and the history would
    // then count the deleted folder's journals as its own.
    std::list<RunDatabase> databases;
    for (const PairSet& set : pairSets) {
        for (const QStringList& recomputation : recomputations) {
            SCOPED_TRACE((set.pairs.join(u' ') + u' ' + recomputation.join(u' ')).toStdString());
            const bool separation = recomputation.contains(QStringLiteral("separation"));
            RunDatabase& together = databases.emplace_back();
            fillForThreePairs(together);
            const auto before = together.allFileBytes();
            // The preview lists the very changes the run then makes, and writes nothing.
            QTemporaryDir lists;
            const QString previewList = lists.filePath(QStringLiteral("anteprima.tsv"));
            const QString runList = lists.filePath(QStringLiteral("modifiche.tsv"));
            const QStringList options =
                QStringList{"--db", together.dir.path()} + pairOptions(set.pairs) + sections + recomputation;
            const ToolResult preview = runTool(options + QStringList{"--dry-run", "--changes", previewList});
            ASSERT_EQ(preview.exitCode, 0) << preview.err.toStdString();
            EXPECT_TRUE(preview.out.startsWith(QString::fromUtf8(set.summary))) << preview.out.toStdString();
            EXPECT_EQ(together.allFileBytes(), before);
            const ToolResult run = runTool(options + QStringList{"--changes", runList});
            ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_EQ(run.out, set.summary);
            const QByteArray changes = fileBytes(runList);
            EXPECT_EQ(changes, fileBytes(previewList));
            for (const QString& pair : set.pairs) {
                const QStringList codes = pair.split(u':');
                EXPECT_TRUE(changes.contains(("\tCodiceIva\t" + codes[0] + "\t" + codes[1] + "\n").toUtf8()))
                    << pair.toStdString();
            }
            const auto after = together.allFileBytes();
            EXPECT_NE(after, before);

            // The same pairs in the opposite order.
            RunDatabase& reversed = databases.emplace_back();
            fillForThreePairs(reversed);
            QStringList backwards = set.pairs;
            std::reverse(backwards.begin(), backwards.end());
            const ToolResult reversedRun = runTool(QStringList{"--db", reversed.dir.path()} +
                                                   pairOptions(backwards) + sections + recomputation);
            ASSERT_EQ(reversedRun.exitCode, 0) << reversedRun.err.toStdString();
            EXPECT_EQ(reversed.allFileBytes(), after);

            // The same pairs one after another.
            RunDatabase& apart = databases.emplace_back();
            fillForThreePairs(apart);
            for (const QString& pair : set.pairs) {
                const QStringList codes = pair.split(u':');
                const ToolResult single =
                    runTool(QStringList{"--db", apart.dir.path(), "--old", codes[0], "--new", codes[1]} +
                            sections + recomputation);
                ASSERT_EQ(single.exitCode, 0) << single.err.toStdString();
            }
            EXPECT_EQ(apart.allFileBytes() == after, !(set.sharedNewCode && separation));
            if (separation) {
                // 100.00 at 20 %: 83.3333 net, 101.67 at 22 %, the stored 83.33 kept. Separated
                // again at 22 %: 83.3361 net, 83.34 once rounded.
                using Prices = std::pair<FieldValue, FieldValue>;
                const Prices once{num(83.33), num(101.67)};
                const Prices twice{num(83.34), num(101.67)};
                EXPECT_EQ(listPrices(together, "A1", "L2"), once);
                EXPECT_EQ(listPrices(apart, "A1", "L2"), set.sharedNewCode ? twice : once);
            }

            // One journal: one line in the history naming every pair, one undo puts everything back.
            const ToolResult history = runTool({"--db", together.dir.path(), "--history"});
            ASSERT_EQ(history.exitCode, 0) << history.err.toStdString();
            EXPECT_EQ(history.out.count(u'\n'), 1) << history.out.toStdString();
            EXPECT_TRUE(history.out.contains(QString::fromUtf8(set.history))) << history.out.toStdString();
            const ToolResult undo = runTool({"--db", together.dir.path(), "--undo"});
            ASSERT_EQ(undo.exitCode, 0) << undo.err.toStdString();
            EXPECT_EQ(together.allFileBytes(), before);
        }
    }
}

// A run of three pairs that the disk stops part way, after some articles were written: one entry in
// the history, one undo that puts every table back.
TEST(SeveralPairs, ARunStoppedPartWayIsUndoneAsOne)
{
    RunDatabase db;
    fillForThreePairs(db);
    const auto before = db.allFileBytes();

    overrideAlias(QStringLiteral("Vusk"), db.dir.path());
    db.dm = std::make_unique<TDMTutto>();
    RunOptions options;
    options.moves = {{"20", "22", std::nullopt}, {"21", "10", std::nullopt}, {"4", "5", std::nullopt}};
    options.articles = true;
    options.recomputeArticlePrices = true;
    options.mode = PriceMode::KeepGross;
    options.decimals = 2;
    db.dm->Mgart = std::make_unique<RefusingPostTable>(std::move(db.dm->Mgart), 2);
    try {
        runReplacement(*db.dm, db.view, options);
        ADD_FAILURE() << "the run went on";
    } catch (const StoreError& error) {
        EXPECT_TRUE(error.text().startsWith(RefusingPostTable::refusalText())) << error.text().toStdString();
    }
    db.dm.reset();
    ASSERT_NE(db.allFileBytes(), before) << "the article before it is written";

    const ToolResult history = runTool({"--db", db.dir.path(), "--history"});
    EXPECT_EQ(history.out.count(u'\n'), 1) << history.out.toStdString();
    EXPECT_TRUE(history.out.contains(QStringLiteral("20 -> 22, 21 -> 10, 4 -> 5")))
        << history.out.toStdString();
    const ToolResult undo = runTool({"--db", db.dir.path(), "--undo"});
    ASSERT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    EXPECT_TRUE(db.allFileBytes() == before);
}

// A run of three pairs that stops at a blank gross price under the last pair's code: the records
// of every pair before it are posted, one undo takes them all back.
TEST(SeveralPairs, ARunStoppedByABlankGrossPriceIsUndoneAsOne)
{
    RunDatabase db;
    db.addArticle("A9", txt("4"), num(10), FieldValue());
    fillForThreePairs(db);
    const auto before = db.allFileBytes();

    const ToolResult run =
        runTool({"--db", db.dir.path(), "--pair", "20:22", "--pair", "21:10", "--pair", "4:5", "--articles",
                 "--gross-articles", "--mode", "keep-gross", "--decimals", "2"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("record con Codice = \"A9\", campo \"Prezzoivato\"")))
        << run.err.toStdString();
    ASSERT_NE(db.allFileBytes(), before) << "the articles before it are posted";

    const ToolResult history = runTool({"--db", db.dir.path(), "--history"});
    EXPECT_EQ(history.out.count(u'\n'), 1) << history.out.toStdString();
    EXPECT_TRUE(history.out.contains(QStringLiteral("20 -> 22, 21 -> 10, 4 -> 5")))
        << history.out.toStdString();
    const ToolResult undo = runTool({"--db", db.dir.path(), "--undo"});
    ASSERT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    EXPECT_TRUE(db.allFileBytes() == before);
}

} // namespace
} // namespace sostavo::test

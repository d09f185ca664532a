// Moves limited to lists of articles, through sostavo-run as a user gives them: a code split by
// goods in one run, what the lists find, and the sets of moves refused before anything is written.
#include "RunDatabase.h"
#include "RunTool.h"

#include "data/journal/JournalCatalogue.h"
#include "fixture/DemoDatabase.h"
#include "run/RunRecord.h"
#include "run/RunReport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <list>

namespace sostavo::test
{
namespace
{

// Reads the whole file as raw bytes. A file that cannot be opened gives the word "unreadable", so
// a missing file does not compare equal to one that is present but empty.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
}

// Writes the bytes exactly as given, with no text mode, so a BOM and CR LF line ends reach the
// program unchanged. The returned full path can go straight into --article-list. The QFile closes
// when the function returns, before the tool opens the list.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // A short write counts as a failure too. Throwing stops the test at its setup, before a
    // truncated list can be mistaken for a wrong result.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

// Fills db with the demo tables and puts them on disk. A demo table is copied into the member with
// the same file name, so the order of the demo's tables does not matter, and one that matches no
// member is left out.
void writeDemo(RunDatabase& db)
{
    for (const fixture::TableSpec& table : fixture::demoDatabase())
        for (fixture::TableSpec* member :
             {&db.codIva, &db.mgart, &db.mglis, &db.cgana, &db.datiFatturazione, &db.bolli, &db.tabgenerale})
            if (member->fileName == table.fileName)
                *member = table;
    // The files must be written after the copies above, since they take their contents from these
    // members.
    db.write();
    db.dm.reset(); // the program opens the files itself
}

// The demo's articles by code, with their VAT codes.
std::map<QString, QString> demoArticles()
{
    // A map, so that callers walk the articles in ascending order of code whatever the order of
    // the records.
    std::map<QString, QString> articles;
    for (const fixture::TableSpec& table : fixture::demoDatabase()) {
        if (table.fileName != fixture::MgartFile)
            continue;
        // Columns are found by field name, so the lookup does not depend on where the demo's table
        // places them.
        const auto code = static_cast<size_t>(fixture::fieldIndex(table, QStringLiteral("Codice")));
        const auto vat = static_cast<size_t>(fixture::fieldIndex(table, QStringLiteral("CodiceIva")));
        for (const auto& record : table.records)
            articles[record[code].asText()] = record[vat].asText();
    }
    return articles;
}

// The demo's 10 % code split by goods, as a law splits a reduced rate: the firewood goes to 5 %,
// the pellets to 22 %, the plants and seeds under 10 % stay. Each list also names what a real export
// brings along: a code the articles table lacks, an article under another code.
TEST(LimitedMoves, ACodeSplitByGoodsIsOneRunWithTheBytesOfItsMovesOneAfterAnother)
{
    // The groups below are filled in this map's order. The firewood codes are therefore sorted
    // both in the list file and in the expected text that joins them.
    const std::map<QString, QString> articles = demoArticles();
    QStringList firewood;
    QStringList pellets;
    QStringList staying;
    for (const auto& [code, vat] : articles) {
        // Only articles under code 10 can be moved by the pairs of this test; the prefix of the
        // code then decides which list they join, and the remainder is expected to stay at 10.
        if (vat != QLatin1String("10"))
            continue;
        if (code.startsWith(QLatin1String("LEG")))
            firewood << code;
        else if (code.startsWith(QLatin1String("PEL")))
            pellets << code;
        else
            staying << code;
    }
    // These guard the demo data: two firewood codes are needed for the joined text to hold a
    // separator, and at least one article must stay behind for the "in nessun elenco" group to
    // have a content.
    ASSERT_GE(firewood.size(), 2);
    ASSERT_GE(pellets.size(), 1);
    ASSERT_FALSE(staying.isEmpty());
    // The first article already under 22, in code order. It goes into the pellet list, whose pair
    // is 10:22, so it must be reported as skipped because its old code is not 10.
    QString otherCode;
    for (const auto& [code, vat] : articles)
        if (vat == QLatin1String("22") && otherCode.isEmpty())
            otherCode = code;

    // Declared outside the loop because every run below opens the same two lists again by path.
    QTemporaryDir listDir;
    // An Excel CSV: BOM, ';', CR LF, a header with the code in its second column.
    QByteArray firewoodCsv = "\xEF\xBB\xBF"
                             "Descrizione;Codice\r\n";
    for (const QString& code : firewood)
        firewoodCsv += "Legna;" + code.toUtf8() + "\r\n";
    // This code has to be reported as not found, and it still counts in the size of the list. With
    // three firewood codes the report would say "4 codici".
    firewoodCsv += "Sconosciuto;NONCE99\r\n";
    const QString firewoodList = writeFile(listDir, QStringLiteral("legna.csv"), firewoodCsv);
    // The other accepted form: plain text with one code on each line and no header.
    const QString pelletList = writeFile(listDir, QStringLiteral("pellet.txt"),
                                         (pellets.join(u'\n') + u'\n' + otherCode + u'\n').toUtf8());

    // Each --article-list follows the pair it limits. Both pairs replace code 10, which is
    // accepted here because the two lists share no article.
    const QStringList moves{"--pair", "10:5",  "--article-list", firewoodList,
                            "--pair", "10:22", "--article-list", pelletList};
    const QStringList sections{"--articles", "--lists", "--customers"};
    // The first entry adds no option; the others repeat the whole comparison with gross prices of
    // articles and lists under each of the three modes named here.
    const QStringList recomputations[] = {
        {},
        {"--gross-articles", "--gross-lists", "--mode", "net", "--decimals", "2"},
        {"--gross-articles", "--gross-lists", "--mode", "separation", "--decimals", "2"},
        {"--gross-articles", "--gross-lists", "--mode", "keep-gross", "--decimals", "2"},
    };
    // Every database stays until the end, so that no folder takes the identity of one just deleted.
    std::list<RunDatabase> databases;
    for (const QStringList& recomputation : recomputations) {
        SCOPED_TRACE(recomputation.join(u' ').toStdString());
        // The reference stays valid when a second database is added to the std::list further down;
        // with a vector that insertion could move the element.
        RunDatabase& together = databases.emplace_back();
        writeDemo(together);
        // Compared three times: after the preview, for the tables the lists must not touch, and
        // after the undo.
        const auto before = together.allFileBytes();
        QTemporaryDir changeDir;
        const QString previewList = changeDir.filePath(QStringLiteral("anteprima.tsv"));
        const QString runList = changeDir.filePath(QStringLiteral("modifiche.tsv"));
        // Shared by preview and run, so that the two differ only in --dry-run and in the file that
        // receives the changes.
        const QStringList options =
            QStringList{"--db", together.dir.path()} + moves + sections + recomputation;

        // The preview must come first, while the articles still carry code 10.
        const ToolResult preview = runTool(options + QStringList{"--dry-run", "--changes", previewList});
        ASSERT_EQ(preview.exitCode, 0) << preview.err.toStdString();
        EXPECT_EQ(together.allFileBytes(), before);
        const ToolResult run = runTool(options + QStringList{"--changes", runList});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(fileBytes(runList), fileBytes(previewList));
        // The preview says what the run then does, groups and all.
        EXPECT_TRUE(preview.out.startsWith(run.out)) << preview.out.toStdString() << run.out.toStdString();

        // What each list found, in four groups.
        const QString out = run.out;
        EXPECT_TRUE(out.contains(QStringLiteral("articoli %1/").arg(firewood.size() + pellets.size())))
            << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("clienti 0/"))) << "customers' codes are no goods";
        // The size includes NONCE99, hence the one added to the firewood count. The report names
        // the list by its file name, without the folder.
        EXPECT_TRUE(out.contains(
            QStringLiteral("Coppia 10 -> 5, elenco legna.csv (%1 codici):").arg(firewood.size() + 1)))
            << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("in elenco con il codice 10, passano a 5: %1 (%2)")
                                     .arg(firewood.size())
                                     .arg(firewood.join(QStringLiteral(", ")))))
            << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("non nell'anagrafica articoli, non trovati: 1 (NONCE99)")));
        EXPECT_TRUE(out.contains(
            QStringLiteral("in elenco con un altro codice IVA, saltati: 1 (%1 (22))").arg(otherCode)))
            << out.toStdString();
        EXPECT_TRUE(out.contains(
            QStringLiteral("con il codice 10 ma in nessun elenco, restano: %1 (").arg(staying.size())))
            << out.toStdString();

        // The articles as an independent read of the file finds them.
        for (const Row& article : together.read(QStringLiteral("mgart.DB"))) {
            const QString code = article.at(QStringLiteral("Codice")).asText();
            const QString vat = article.at(QStringLiteral("CodiceIva")).asText();
            // The last branch expects the code an article had before the run. It covers the goods
            // staying at 10 as well as the skipped article, which is in the pellet list but
            // remains at 22.
            const QString expected = firewood.contains(code)  ? QStringLiteral("5")
                                     : pellets.contains(code) ? QStringLiteral("22")
                                                              : articles.at(code);
            EXPECT_EQ(vat, expected) << code.toStdString();
        }
        // Customers, invoicing data and stamp duties hold codes that name no goods.
        for (const char* untouched : {"CGAna.DB", "Dati_Fatturazione.DB", "Bolli.DB"})
            EXPECT_EQ(together.fileBytes(QString::fromLatin1(untouched)),
                      before.at(QString::fromLatin1(untouched)))
                << untouched;

        // A second copy of the same demo receives the two moves as separate runs, in the order in
        // which the combined run was given them.
        RunDatabase& apart = databases.emplace_back();
        writeDemo(apart);
        for (const auto& [pair, list] : {std::pair{"10:5", firewoodList}, std::pair{"10:22", pelletList}}) {
            const ToolResult single =
                runTool(QStringList{"--db", apart.dir.path(), "--pair", pair, "--article-list", list} +
                        sections + recomputation);
            ASSERT_EQ(single.exitCode, 0) << single.err.toStdString();
        }
        // The first move turns 10 into 5 and the second looks only for 10, so neither can pick up
        // what the other changed, and both ways must end in the same bytes.
        EXPECT_EQ(together.allFileBytes(), apart.allFileBytes());

        const ToolResult history = runTool({"--db", together.dir.path(), "--history"});
        ASSERT_EQ(history.exitCode, 0) << history.err.toStdString();
        // The history counts the codes of each list, not the articles changed: NONCE99 is included
        // in the first number and the skipped article in the second.
        EXPECT_TRUE(history.out.contains(QStringLiteral("10 -> 5 (elenco legna.csv, %1 articoli), 10 -> 22 "
                                                        "(elenco pellet.txt, %2 articoli)")
                                             .arg(firewood.size() + 1)
                                             .arg(pellets.size() + 1)))
            << history.out.toStdString();
        // One undo has to take back both moves, since they were made in one run.
        const ToolResult undo = runTool({"--db", together.dir.path(), "--undo"});
        ASSERT_EQ(undo.exitCode, 0) << undo.err.toStdString();
        EXPECT_EQ(together.allFileBytes(), before);
    }
}

// The journal keeps the listed codes, so that the history, the undo and the printed summary can
// name them.
TEST(LimitedMoves, TheJournalKeepsTheListForTheHistoryAndTheSummary)
{
    RunDatabase db;
    fillThreeSections(db);
    db.write();
    db.dm.reset();
    QTemporaryDir listDir;
    // Of the two listed articles only A3 carries code 20; A4 is already under 22. The run
    // therefore reports 1 of 4 articles changed.
    const QString list = writeFile(listDir, QStringLiteral("scelta.csv"), "Codice\nA3\nA4\n");
    const ToolResult run = runTool(
        {"--db", db.dir.path(), "--pair", "20:22", "--article-list", list, "--articles", "--customers"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("articoli 1/4\nlistini 0/0\nclienti 0/3\n")))
        << run.out.toStdString();

    const std::vector<JournalSummary> journals = journalsOf(db.dir.path());
    ASSERT_EQ(journals.size(), 1u);
    const RunRecord record = RunRecord::fromJson(journals[0].details);
    ASSERT_EQ(record.moves.size(), 1u);
    // The whole list is kept, A4 included although it did not change, and the source is the bare
    // file name.
    EXPECT_EQ(record.moves[0].articles, (ArticleList{"scelta.csv", {"A3", "A4"}}));

    // The report reads through an open data module, and the one of this database was released
    // before the tool ran.
    db.dm = std::make_unique<TDMTutto>();
    const RunReport report = runReport(*db.dm, db.dir.path(), journals[0].id);
    // Looked up by its label, so that facts added before or after it do not disturb the test.
    const auto fact = std::find_if(report.facts.begin(), report.facts.end(), [](const auto& f) {
        return f.first == QLatin1String("Solo gli articoli");
    });
    ASSERT_NE(fact, report.facts.end());
    // Customers are named as not touched even though --customers was given, because a list of
    // articles limits the move to goods.
    EXPECT_EQ(fact->second, "A3, A4 (elenco scelta.csv, 2 codici; clienti, dati di fatturazione e bolli non "
                            "toccati)");
    // Released again, so that the undo opens the files itself.
    db.dm.reset();
    const ToolResult undo = runTool({"--db", db.dir.path(), "--undo"});
    ASSERT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    EXPECT_TRUE(undo.out.contains(QStringLiteral("20 -> 22 (elenco scelta.csv, 2 articoli)")))
        << undo.out.toStdString();
}

// Each set of moves on the small database is refused, with every file as it was and no journal
// kept, or runs.
TEST(LimitedMoves, SetsOfMovesAreRefusedBeforeAnyWriteOrRun)
{
    QTemporaryDir listDir;
    const auto list = [&](const char* name, const QByteArray& bytes) {
        return writeFile(listDir, QString::fromLatin1(name), bytes);
    };
    const QString a1 = list("a1.txt", "A1\n");
    const QString a3 = list("a3.txt", "A3\n");
    const QString a1a3 = list("a1a3.txt", "A1\nA3\n");
    // One code for each outcome: A1 moves, A4 is skipped because it is under 22, and ZZ is not
    // found. One article to move is enough for the run to go ahead.
    const QString withStrays = list("strays.csv", "Codice;Nome\nA1;uno\nA4;quattro\nZZ;?\n");
    // The same strays without A1. Nothing is left to move, so the set is refused instead of
    // running with no effect.
    const QString noneOfTheCode = list("none.txt", "A4\nZZ\n");
    const QString empty = list("empty.txt", "");
    // The length is given because the bytes contain zeros; without it the array would end at the
    // first one, after five bytes.
    const QString binary = list("foglio.xlsx", QByteArray("PK\x03\x04\x14\x00\x06\x00", 8));

    struct Case {
        const char* name;
        QStringList moves;
        // 0 when the set runs, 1 when the moves or the contents of a list are refused, 2 when
        // --article-list is misplaced or repeated on the command line.
        int exitCode;
        const char* text; // in the error output when refused, in the output when it runs
    };
    const Case cases[] = {
        {"disjoint lists on one old code",
         {"--pair", "20:22", "--article-list", a1, "--pair", "20:21", "--article-list", a3},
         0,
         "articoli 2/4"},
        {"a list with codes not found and articles of another code",
         {"--old", "20", "--new", "22", "--article-list", withStrays},
         0,
         "in elenco con un altro codice IVA, saltati: 1 (A4 (22))"},
        {"overlapping lists",
         {"--pair", "20:22", "--article-list", a1a3, "--pair", "20:21", "--article-list", a3},
         1,
         "L'articolo \"A3\" è negli elenchi di due coppie"},
        {"a limited and an unlimited move on one old code",
         {"--pair", "20:22", "--article-list", a1, "--pair", "20:21"},
         1,
         "e solo una ha un elenco di articoli"},
        {"a list with no article of the old code",
         {"--pair", "20:22", "--article-list", noneOfTheCode},
         1,
         "non contiene nessun articolo con il codice IVA \"20\""},
        {"an empty file", {"--pair", "20:22", "--article-list", empty}, 1, "è vuoto"},
        {"a binary file",
         {"--pair", "20:22", "--article-list", binary},
         1,
         "non è un elenco in formato testo"},
        {"a missing file",
         {"--pair", "20:22", "--article-list", listDir.filePath("mancante.csv")},
         1,
         "non esiste"},
        {"a list before its move",
         {"--article-list", a1, "--pair", "20:22"},
         2,
         "L'opzione --article-list va indicata subito dopo la coppia che limita"},
        {"two lists for one move",
         {"--pair", "20:22", "--article-list", a1, "--article-list", a3},
         2,
         "una sola --article-list per coppia"},
    };
    std::list<RunDatabase> databases;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a freshly filled database, so codes moved by a case that runs cannot
        // influence the next one.
        RunDatabase& db = databases.emplace_back();
        fillThreeSections(db);
        db.write();
        db.dm.reset();
        const auto before = db.allFileBytes();
        const ToolResult run = runTool(QStringList{"--db", db.dir.path()} + c.moves +
                                       QStringList{"--articles", "--lists", "--customers"});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        // Results go to the standard output and refusals to the error output, so the expected text
        // is looked for in just one of them.
        const QString& said = c.exitCode == 0 ? run.out : run.err;
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.text))) << said.toStdString();
        // A refusal must leave no trace: the tables keep their bytes and the history still reports
        // that no run was recorded.
        if (c.exitCode != 0) {
            EXPECT_EQ(db.allFileBytes(), before);
            EXPECT_TRUE(runTool({"--db", db.dir.path(), "--history"})
                            .out.startsWith(QStringLiteral("Nessuna elaborazione registrata")));
        }
    }
}

} // namespace
} // namespace sostavo::test

// Runs over all three sections, the customer section on its own, and the headless sostavo-run
// program on a fixture database.
#include "RunDatabase.h"
#include "RunTool.h"

#include "run/KeptRuns.h"

#include <QDir>

#include <gtest/gtest.h>

namespace sostavo::test
{
namespace
{

// Runs the whole job over a small fixture database, first through the view inside this process and
// then through the sostavo-run program, and checks summaries, prices and file bytes. Each test but
// one fills a RunDatabase and writes it to disk before anything runs. The in-process tests then
// type codes, tick sections and call run(), reading results from the view and from the files. The
// program tests pass the same choices as options and compare the exit code, both output streams
// and the files.
TEST(WholeRun, ThreeSectionsInTheirOrderWithPrices)
{
    RunDatabase db;
    fillThreeSections(db);
    db.write();
    db.typeCodes("20", "22");
    db.tickArticles(true);
    db.tickPriceLists(true);
    db.tickCustomers();
    db.chooseSeparation();
    db.setDecimals("2");

    db.run();

    // Left of the slash are the records the section rewrote, right of it all the records it went
    // over: A1 and A3 out of four articles.
    EXPECT_EQ(db.view.summaries[RunView::Summary::Label9], "2/4");
    // A1 and A3 moved by the article section, A4 already under 22; A2 and the missing A9 not.
    EXPECT_EQ(db.view.summaries[RunView::Summary::Label10], "3/5");
    EXPECT_EQ(db.view.summaries[RunView::Summary::Label11], "1/3");

    const auto sections = sectionsIn(db.view.log);
    // An assertion that ends the test, because the indexing below would read past the end if a
    // section were absent from the log.
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].status, "Aggiornamento anagrafica articoli in corso...");
    EXPECT_EQ(sections[0].maximum, 4);
    // Six steps against a maximum of 4: the maximum matches the four articles of the summary, so
    // the last two steps run past it.
    EXPECT_EQ(sections[0].steps, 4 + 1 + 1);
    EXPECT_EQ(sections[1].status, "Aggiornamento listini clienti in corso...");
    EXPECT_EQ(sections[1].maximum, 5);
    EXPECT_EQ(sections[1].steps, 5);
    EXPECT_EQ(sections[2].status, "Aggiornamento anagrafica clienti in corso...");
    EXPECT_EQ(sections[2].maximum, 3);
    EXPECT_EQ(sections[2].steps, 3);
    EXPECT_EQ(sections[2].summary, "11 1/3");
    EXPECT_EQ(db.view.log.last(), "summary 11 1/3");

    // The data module goes first, so that its tables are no longer open when the files are read
    // back.
    db.dm.reset();
    const auto articles = db.read(fixture::MgartFile);
    EXPECT_EQ(articles[0].at("CodiceIva"), txt("22"));
    EXPECT_EQ(articles[0].at("Prezzoivato"), num(122)); // 120 / 1.2 = 100, × 1.22
    EXPECT_EQ(articles[0].at("Prezzounitario"), num(100));
    EXPECT_EQ(articles[1].at("CodiceIva"), txt("21"));
    EXPECT_EQ(articles[1].at("Prezzoivato"), num(121));
    EXPECT_EQ(articles[2].at("CodiceIva"), txt("22"));
    EXPECT_EQ(articles[2].at("Prezzoivato"), num(100)); // 98.36 / 1.2 = 81.9667, × 1.22 = 99.9994
    // The net price is stored rounded, 81.9667 to 81.97. The gross price comes to 100 whether it
    // is worked from 81.9667 (99.9994) or from 81.97 (100.0034), so this row does not tell the two
    // ways apart.
    EXPECT_EQ(articles[2].at("Prezzounitario"), num(81.97));
    EXPECT_EQ(articles[3].at("Prezzoivato"), num(12.2)); // under 22 already: not an article match

    const auto rows = db.read(fixture::MglisFile);
    // Moved in this run: the rows still held 20, which the separation takes out.
    EXPECT_EQ(rows[0].at("Percentuale_IVA"), num(22));
    // 90 × 1.22 = 109.8, so the net and gross prices of the row agree under the new rate.
    EXPECT_EQ(rows[0].at("Prezzo_Listino_Ivato"), num(109.8));
    EXPECT_EQ(rows[0].at("Prezzo_Listino"), num(90));
    // This row's article stays under 21, so its prices still agree at the old rate: 90 × 1.21 =
    // 108.9.
    EXPECT_EQ(rows[1].at("Percentuale_IVA"), num(21));
    EXPECT_EQ(rows[1].at("Prezzo_Listino_Ivato"), num(108.9));
    EXPECT_EQ(rows[2].at("Prezzo_Listino_Ivato"), num(97.6));
    // Already at 22: taken out and put back.
    EXPECT_EQ(rows[3].at("Percentuale_IVA"), num(22));
    EXPECT_EQ(rows[3].at("Prezzo_Listino_Ivato"), num(12.2));
    EXPECT_EQ(rows[3].at("Prezzo_Listino"), num(10));
    // The row of the missing A9 has no article to take a code from: it keeps its 20, and counts in
    // the 5 of "3/5" but not in the 3.
    EXPECT_EQ(rows[4].at("Percentuale_IVA"), num(20));

    const auto customers = db.read(fixture::CganaFile);
    EXPECT_EQ(customers[0].at("Esenzioneiva"), txt("22"));
    EXPECT_EQ(customers[1].at("Esenzioneiva"), blank);
    EXPECT_EQ(customers[2].at("Esenzioneiva"), txt("21"));

    const auto invoicing = db.read(fixture::DatiFatturazioneFile);
    // Two codes in one record are judged separately: one ends at 22 while its neighbour stays at
    // 21. The stamps record below shows the same.
    EXPECT_EQ(invoicing[0].at("IvaSpeseTrasporto"), txt("22"));
    EXPECT_EQ(invoicing[0].at("IvaSpeseIncasso"), txt("21"));
    const auto stamps = db.read(fixture::BolliFile);
    EXPECT_EQ(stamps[0].at("CodiceIVABolli"), txt("21"));
    EXPECT_EQ(stamps[0].at("CodiceIVASpesePostali"), txt("22"));
}

TEST(WholeRun, CustomerSectionReplacesExactCodesAndReportsOverAllCustomers)
{
    RunDatabase db;
    // Codes that differ only in case are both entered, so "es" is a valid code of its own and not
    // a misspelling of "ES".
    db.addCode("es", "esente minuscolo", num(0));
    db.addCode("ES", "esente", num(0));
    db.addCustomer("C1", txt("ES"));
    db.addCustomer("C2", txt("es"));
    db.addCustomer("C3", blank);
    db.addCustomer("C4", txt("ES"));
    db.addCustomer("C5", txt("E"));
    db.write();
    db.typeCodes("ES", "22");
    db.tickCustomers();

    db.run();

    // C1 and C4 match. "es" differs in case, "E" is only the beginning of the code and C3 is
    // blank, yet all three still count in the 5.
    EXPECT_EQ(db.view.summaries[RunView::Summary::Label11], "2/5");
    EXPECT_EQ(db.view.summaries[RunView::Summary::Label9], "0/0");
    // The log is compared whole, so an extra, absent or reordered call fails. The bar is reset,
    // shown and given its maximum before the first step, and there is one step for each customer,
    // matching or not. The summary comes last, after the bar is hidden and the status cleared. The
    // sections not ticked leave no entry.
    const QStringList expected{
        "position 0", "visible 1",     "maximum 5",  "status Aggiornamento anagrafica clienti in corso...",
        "repaint",    "step",          "step",       "step",
        "step",       "step",          "position 0", "visible 0",
        "status ",    "summary 11 2/5"};
    EXPECT_EQ(db.view.log, expected);
    const auto customers = db.read(fixture::CganaFile);
    const FieldValue codes[] = {txt("22"), txt("es"), blank, txt("22"), txt("E")};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(customers[i].at("Esenzioneiva"), codes[i]) << "customer " << i + 1;

    // The same codes again: the customers are rewritten with the same code and counted.
    db.typeCodes("22", "22");
    // This depends on the first run: C1 and C4 hold 22 by now, so they are the two that match. An
    // equal old and new code is accepted and counted as a change, giving 2/5 and not 0/5. The
    // customer section is still ticked from before.
    db.run();
    EXPECT_EQ(db.view.summaries[RunView::Summary::Label11], "2/5");
}

TEST(SostavoRunTool, RunsTheTickedSectionsAndPrintsTheSummaries)
{
    RunDatabase db;
    fillThreeSections(db);
    db.write();
    db.dm.reset(); // the program opens the files itself

    // --lists is left out on purpose of the checks below: the list section has to report 0/0 and
    // leave its table alone.
    const ToolResult result =
        runTool({"--db", db.dir.path(), "--old", "20", "--new", "22", "--articles", "--customers",
                 "--gross-articles", "--mode", "net", "--decimals", "1"});

    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    // All three lines are printed in section order, also for the section that did not run.
    EXPECT_EQ(result.out, "articoli 2/4\nlistini 0/0\nclienti 1/3\n");
    EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
    const auto articles = db.read(fixture::MgartFile);
    EXPECT_EQ(articles[0].at("CodiceIva"), txt("22"));
    EXPECT_EQ(articles[0].at("Prezzoivato"), num(122));
    // In net mode the gross price is worked from the stored net price, without taking the old rate
    // out of the gross one first.
    EXPECT_EQ(articles[2].at("Prezzoivato"), num(100)); // 81.97 × 1.22 = 100.0034, one decimal
    EXPECT_EQ(db.read(fixture::CganaFile)[0].at("Esenzioneiva"), txt("22"));
    // The list row keeps 20 although its article has moved to 22, since percentages change only in
    // the list section.
    EXPECT_EQ(db.read(fixture::MglisFile)[0].at("Percentuale_IVA"), num(20));
}

TEST(SostavoRunTool, OnePairGivenWithPairLeavesTheBytesOfOldAndNew)
{
    const QStringList sections{"--articles",       "--lists",       "--customers",
                               "--gross-articles", "--gross-lists", "--mode",
                               "separation",       "--decimals",    "2"};
    // One snapshot for each way of giving the codes. Map equality compares the keys as well as the
    // contents, so a file present after only one of the two runs fails too.
    std::map<QString, QByteArray> after[2];
    const QStringList codes[2] = {{"--old", "20", "--new", "22"}, {"--pair", "20:22"}};
    for (int i = 0; i < 2; ++i) {
        // Each pass needs a fresh database: after the first run the articles that held 20 are
        // already under 22, and the counts would differ.
        RunDatabase db;
        fillThreeSections(db);
        db.write();
        db.dm.reset();
        const ToolResult result = runTool(QStringList{"--db", db.dir.path()} + codes[i] + sections);
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_EQ(result.out, "articoli 2/4\nlistini 3/5\nclienti 1/3\n");
        after[i] = db.allFileBytes();
    }
    EXPECT_EQ(after[0], after[1]);
}

TEST(SostavoRunTool, RefusalsAndErrorsGoToStandardErrorWithStatusOne)
{
    // The error is the complete text expected on standard error, in UTF-8 because the messages
    // hold accented letters.
    struct Case {
        const char* name;
        QStringList options;
        const char* error;
    };
    // A single pair gets the same message as --old and --new, while with several pairs the message
    // names the faulty one. "$B" is 11 in hexadecimal, one above the limit of 10. A chain is
    // refused even with --dry-run and is reported in chain order, 20:21 before 21:22, though given
    // the other way round. With such pairs a record under 20 could end at 21 or at 22, depending
    // on which pair is applied first.
    const Case cases[] = {
        {"unknown old code",
         {"--old", "99", "--new", "22", "--articles"},
         "Codice IVA \"da sostituire\" errato o mancante\n"},
        {"unknown new code",
         {"--old", "20", "--new", "ND", "--articles"},
         "Codice IVA \"destinazione\" errato o mancante\n"},
        {"decimals out of range",
         {"--old", "20", "--new", "22", "--lists", "--gross-lists", "--mode", "separation", "--decimals",
          "11"},
         "Numero di decimali errato: indicare un valore da 0 a 10\n"},
        {"decimals out of range, in hexadecimal as the window reads them",
         {"--old", "20", "--new", "22", "--articles", "--gross-articles", "--mode", "net", "--decimals",
          "$B"},
         "Numero di decimali errato: indicare un valore da 0 a 10\n"},
        {"one pair, unknown new code",
         {"--pair", "20:ND", "--articles"},
         "Codice IVA \"destinazione\" errato o mancante\n"},
        {"several pairs, one with an unknown old code",
         {"--pair", "20:22", "--pair", "99:21", "--articles"},
         "Codice IVA \"da sostituire\" errato o mancante nella coppia 99:21\n"},
        {"the same old code in two pairs",
         {"--pair", "20:22", "--pair", "20:21", "--customers"},
         "Il codice IVA \"20\" da sostituire è indicato in due coppie, 20:22 e 20:21: indicare una sola "
         "coppia per ogni codice.\n"},
        {"a chain of pairs",
         {"--pair", "21:22", "--pair", "20:21", "--articles", "--dry-run"},
         "Le coppie 20:21 e 21:22 sono concatenate: il codice IVA \"21\" è quello nuovo della prima e "
         "quello da sostituire della seconda. Fare due elaborazioni, una dopo l'altra, nell'ordine "
         "voluto.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunDatabase db;
        fillThreeSections(db);
        db.write();
        db.dm.reset();
        // Taken once the data module has let go of the files, so that a difference can come only
        // from the program.
        const auto before = db.allFileBytes();

        const ToolResult result = runTool(QStringList{"--db", db.dir.path()} + c.options);

        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, QString::fromUtf8(c.error));
        EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
        // A refusal has to come before the first write, so the files are compared byte by byte and
        // not just by their codes.
        EXPECT_EQ(db.allFileBytes(), before);
    }
}

TEST(SostavoRunTool, AStoreErrorGoesToStandardError)
{
    // A folder without tables: the options are well formed, so the failure comes from opening the
    // store. The wording is left open, and only the stream and the exit code are fixed.
    QTemporaryDir empty;
    const ToolResult result = runTool({"--db", empty.path(), "--old", "20", "--new", "22", "--customers"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(result.err.isEmpty());
    EXPECT_TRUE(result.out.isEmpty());
}

// The error's own text first, then the line that says where, on standard error; then what the run
// had changed before it, and the command that puts it back, which does.
TEST(SostavoRunTool, AnErrorThatStopsTheRunSaysWhereAndHowToPutBackWhatItChanged)
{
    RunDatabase db;
    db.addArticle("A1", txt("20"), num(100), num(120));
    // Blank prices cannot be converted, so the run stops here, between A1, already changed, and
    // A3, not yet reached. That is why the message speaks of 1 record.
    db.addArticle("A2", txt("20"), blank, blank);
    db.addArticle("A3", txt("20"), num(50), num(60));
    db.write();
    db.dm.reset();
    const auto before = db.allFileBytes();

    const ToolResult result = runTool({"--db", db.dir.path(), "--old", "20", "--new", "22", "--articles",
                                       "--gross-articles", "--mode", "net", "--decimals", "2"});

    EXPECT_EQ(result.exitCode, 1);
    // The command is meant to be pasted into a shell, so the folder is expected with native
    // separators and quoted.
    const QString undo = QStringLiteral("sostavo-run --db %1 --undo")
                             .arg(shellQuoted(QDir::toNativeSeparators(db.dir.path())));
    EXPECT_EQ(result.err, "Could not convert variant of type (Null) into type (Double)\n"
                          "Tabella \"mgart.DB\", record con Codice = \"A2\", campo \"Prezzoivato\".\n"
                          "Prima di fermarsi l'elaborazione ha già modificato 1 record, che restano così. "
                          "Per rimetterli com'erano eseguire: " +
                              undo + u'\n');
    EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
    // Without a real change here, the comparison after the undo would pass even if the undo did
    // nothing.
    ASSERT_FALSE(db.allFileBytes() == before);

    // The undo is a new process given nothing but the folder, so what it needs to restore A1 has
    // to outlive the program that stopped.
    const ToolResult undone = runTool({"--db", db.dir.path(), "--undo"});
    EXPECT_EQ(undone.exitCode, 0) << undone.err.toStdString();
    EXPECT_TRUE(db.allFileBytes() == before);
}

} // namespace
} // namespace sostavo::test

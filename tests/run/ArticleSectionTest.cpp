// The article section on real files: codes replaced in the articles and, uncounted, in the
// invoicing and stamp-duty settings; prices recomputed in both modes; the frame's progress and
// summary; errors in the middle of the section.
#include "RunDatabase.h"

#include "data/Errors.h"
#include "data/journal/JournalCatalogue.h"
#include "run/RunControl.h"
#include "support/RefusingPostTable.h"

#include <gtest/gtest.h>

namespace sostavo::test
{
namespace
{

using Tick = RunView::Tick;

// The old code "20" stands here among values a looser comparison might catch: "2", which is its
// beginning, "21", a blank and the new code itself. A field changes only when its whole text
// equals the old code.
TEST(ArticleSection, ReplacesExactMatchesOnlyAndScansInvoicingAndStampDuty)
{
    RunDatabase db;
    db.addCode("iva", "minuscolo", num(5));
    db.addArticle("A1", txt("20"), num(100), num(120));
    db.addArticle("A2", blank, num(100), num(120));
    db.addArticle("A3", txt("22"), num(10), num(12.2));
    db.addArticle("A4", txt("2"));
    db.addArticle("A5", txt("20"));
    db.addArticle("A6", txt("IVA"));
    db.addInvoicing("D1", txt("20"), txt("20")); // both fields: each replaced and posted
    db.addInvoicing("D2", txt("21"), txt("20"));
    db.addInvoicing("D3", blank, txt("22"));
    db.addStamp(txt("20"), txt("21"));
    db.addStamp(blank, txt("20"));
    db.addStamp(txt("22"), blank);
    db.write();
    db.typeCodes("20", "22");
    // Called without true, this leaves the price recomputation off, so an article keeps prices
    // that belong to its old code.
    db.tickArticles();

    db.run();

    // Matched over scanned, for the articles alone: A1 and A5 out of six. The three fields
    // replaced in the invoicing settings and the two in the stamp-duty settings don't enter the
    // count.
    EXPECT_EQ(db.view.summaries[RunView::Summary::Label9], "2/6");
    EXPECT_EQ(db.view.summaries[RunView::Summary::Label10], "0/0"); // sections not run keep theirs
    EXPECT_EQ(db.view.summaries[RunView::Summary::Label11], "0/0");

    const auto articles = db.read(fixture::MgartFile);
    ASSERT_EQ(articles.size(), 6u);
    const FieldValue expectedCodes[] = {txt("22"), blank, txt("22"), txt("2"), txt("22"), txt("IVA")};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(articles[i].at("CodiceIva"), expectedCodes[i]) << "article " << i + 1;
    // Without "Importo ivato" the prices are neither read nor written.
    EXPECT_EQ(articles[0].at("Prezzounitario"), num(100));
    EXPECT_EQ(articles[0].at("Prezzoivato"), num(120));

    const auto invoicing = db.read(fixture::DatiFatturazioneFile);
    ASSERT_EQ(invoicing.size(), 3u);
    EXPECT_EQ(invoicing[0].at("IvaSpeseTrasporto"), txt("22"));
    EXPECT_EQ(invoicing[0].at("IvaSpeseIncasso"), txt("22"));
    // The two fields of a record are judged separately: D2 goes from 21/20 to 21/22, so a first
    // field that doesn't match must not make the scan skip the second.
    EXPECT_EQ(invoicing[1].at("IvaSpeseTrasporto"), txt("21"));
    EXPECT_EQ(invoicing[1].at("IvaSpeseIncasso"), txt("22"));
    EXPECT_EQ(invoicing[2].at("IvaSpeseTrasporto"), blank);
    EXPECT_EQ(invoicing[2].at("IvaSpeseIncasso"), txt("22"));

    const auto stamps = db.read(fixture::BolliFile);
    ASSERT_EQ(stamps.size(), 3u);
    EXPECT_EQ(stamps[0].at("CodiceIVABolli"), txt("22"));
    EXPECT_EQ(stamps[0].at("CodiceIVASpesePostali"), txt("21"));
    EXPECT_EQ(stamps[1].at("CodiceIVABolli"), blank);
    EXPECT_EQ(stamps[1].at("CodiceIVASpesePostali"), txt("22"));
    EXPECT_EQ(stamps[2].at("CodiceIVABolli"), txt("22"));
}

// Both spellings exist as codes with rates of their own, 5 and 6, so ignoring case would move
// records from one rate to another. Each table holds both spellings, which checks the rule in all
// three scans.
TEST(ArticleSection, CaseDifferentCodesAreOtherCodes)
{
    RunDatabase db;
    db.addCode("iva", "minuscolo", num(5));
    db.addCode("IVA", "maiuscolo", num(6));
    db.addArticle("A1", txt("IVA"));
    db.addArticle("A2", txt("iva"));
    db.addInvoicing("D1", txt("IVA"), txt("iva"));
    db.addStamp(txt("iva"), txt("IVA"));
    db.write();
    db.typeCodes("iva", "22");
    db.tickArticles();

    db.run();

    EXPECT_EQ(db.view.summaries[RunView::Summary::Label9], "1/2");
    const auto articles = db.read(fixture::MgartFile);
    EXPECT_EQ(articles[0].at("CodiceIva"), txt("IVA"));
    EXPECT_EQ(articles[1].at("CodiceIva"), txt("22"));
    const auto invoicing = db.read(fixture::DatiFatturazioneFile);
    EXPECT_EQ(invoicing[0].at("IvaSpeseTrasporto"), txt("IVA"));
    EXPECT_EQ(invoicing[0].at("IvaSpeseIncasso"), txt("22"));
    const auto stamps = db.read(fixture::BolliFile);
    EXPECT_EQ(stamps[0].at("CodiceIVABolli"), txt("22"));
    EXPECT_EQ(stamps[0].at("CodiceIVASpesePostali"), txt("IVA"));
}

// The log of view calls is compared in order, because the order is what the user sees: the bar is
// reset, shown and given its maximum before the status text and the repaint, and the summary comes
// last, once the frame is hidden and the status cleared.
TEST(ArticleSection, FrameProgressStepsOverAllThreeTablesWithTheArticlesAsMaximum)
{
    RunDatabase db;
    for (const char* code : {"A1", "A2", "A3", "A4"})
        db.addArticle(code, txt("21"));
    db.addInvoicing("D1", txt("21"), blank);
    db.addInvoicing("D2", blank, blank);
    // Seven stamp records against four articles push the step count well past the maximum, so a
    // scan that stopped when the bar was full would be noticed.
    for (int i = 0; i < 7; ++i)
        db.addStamp(txt("20"), blank);
    db.write();
    db.typeCodes("20", "22"); // no article matches: the other two are scanned all the same
    db.tickArticles();

    db.run();

    const QStringList expectedStart{"position 0", "visible 1", "maximum 4",
                                    "status Aggiornamento anagrafica articoli in corso...", "repaint"};
    ASSERT_GE(db.view.log.size(), 5);
    EXPECT_EQ(db.view.log.mid(0, 5), expectedStart);
    // The total is the number of articles scanned, 4, not the 13 records stepped over.
    const QStringList expectedEnd{"position 0", "visible 0", "status ", "summary 9 0/4"};
    EXPECT_EQ(db.view.log.mid(db.view.log.size() - 4), expectedEnd);

    const auto sections = sectionsIn(db.view.log);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].maximum, 4);
    // One step per record, whether or not it matches: 4 articles, 2 invoicing records and 7 stamp
    // records make 13 steps on a bar whose maximum is 4.
    EXPECT_EQ(sections[0].steps, 4 + 2 + 7);
    EXPECT_EQ(db.view.processEventsCalls, 4 + 2 + 7);

    // The last stamp record is the thirteenth step; its new code proves that the scan went on to
    // the end after the bar had passed its maximum.
    EXPECT_EQ(db.read(fixture::BolliFile)[6].at("CodiceIVABolli"), txt("22"));
    EXPECT_EQ(db.read(fixture::DatiFatturazioneFile)[0].at("IvaSpeseTrasporto"), txt("21"));
}

TEST(ArticleSection, EmptyTablesAreNotWalked)
{
    RunDatabase db;
    db.write();
    db.typeCodes("20", "22");
    db.tickArticles(true);
    db.chooseFromNet();

    db.run();

    EXPECT_EQ(db.view.summaries[RunView::Summary::Label9], "0/0");
    // The summary would read "0/0" even if the section had never started, so the step count is
    // checked too: the section is in the log, with no step taken.
    EXPECT_EQ(sectionsIn(db.view.log).at(0).steps, 0);
}

// Equal codes are not a shortcut for doing nothing. The gross prices start equal to the net ones,
// which is wrong at 22%, so a recomputed article can be told from one that was skipped: 100
// becomes 122 and 50 becomes 61.
TEST(ArticleSection, SameOldAndNewCodeRewritesAndCountsEveryMatch)
{
    RunDatabase db;
    db.addArticle("A1", txt("22"), num(100), num(100));
    db.addArticle("A2", txt("20"));
    db.addArticle("A3", txt("22"), num(50), num(50));
    db.addInvoicing("D1", txt("22"), txt("22"));
    db.write();
    db.typeCodes("22", "22");
    db.tickArticles(true);
    db.chooseFromNet();
    db.setDecimals("2");

    db.run();

    EXPECT_EQ(db.view.summaries[RunView::Summary::Label9], "2/3");
    const auto articles = db.read(fixture::MgartFile);
    EXPECT_EQ(articles[0].at("CodiceIva"), txt("22"));
    EXPECT_EQ(articles[0].at("Prezzoivato"), num(122)); // rewritten: the prices were recomputed
    EXPECT_EQ(articles[2].at("Prezzoivato"), num(61));
    EXPECT_EQ(articles[1].at("CodiceIva"), txt("20"));
}

// In separation mode the net price is worked out from the gross one using the old code's rate.
// "NR" has no rate, so nothing is taken off: the gross 100 becomes the net, although the net was
// blank, and the new gross is 100 plus 22%, that is 122.
TEST(ArticleSection, OldCodeWithoutRateTakesTheGrossPriceAsNet)
{
    RunDatabase db;
    db.addArticle("A1", txt("NR"), blank, num(100));
    db.write();
    db.typeCodes("NR", "22");
    db.tickArticles(true);
    db.chooseSeparation();
    db.setDecimals("2");

    db.run();

    const auto articles = db.read(fixture::MgartFile);
    EXPECT_EQ(articles[0].at("Prezzoivato"), num(122));
    EXPECT_EQ(articles[0].at("Prezzounitario"), num(100));
    EXPECT_EQ(articles[0].at("CodiceIva"), txt("22"));
}

// An error in the middle of the articles (the disk refuses the second one) stops the run there:
// the first article keeps its change, the rest of the section and the later sections are never
// reached.
TEST(ArticleSection, AnErrorStopsAtTheArticleAndLeavesTheRestUnscanned)
{
    RunDatabase db;
    db.addArticle("A1", txt("20"), num(100), num(120));
    db.addArticle("A2", txt("20"), num(10), num(12));
    db.addArticle("A3", txt("20"), num(50), num(60));
    db.addInvoicing("D1", txt("20"), txt("20"));
    db.addStamp(txt("20"), txt("20"));
    db.write();
    db.typeCodes("20", "22");
    db.tickArticles(true);
    db.tickCustomers();
    db.chooseFromNet();
    db.setDecimals("2");
    const auto recordsBefore = db.recordBytes(fixture::MgartFile);
    const auto filesBefore = db.allFileBytes();
    db.dm->Mgart = std::make_unique<RefusingPostTable>(std::move(db.dm->Mgart), 2);

    try {
        db.run();
        FAIL() << "the run went on";
    } catch (const StoreError& e) {
        EXPECT_EQ(e.text(),
                  RefusingPostTable::refusalText() + "\nTabella \"mgart.DB\", record con Codice = \"A2\".");
    }
    EXPECT_FALSE(db.dm->Mgart->IsEditing());

    // The error leaves the status line and the summaries as they were at that moment: the status
    // line says which section stopped.
    EXPECT_EQ(db.view.statusTexts.last(), "Aggiornamento anagrafica articoli in corso...");
    EXPECT_FALSE(db.view.log.contains("visible 0"));
    EXPECT_EQ(db.view.summaries[RunView::Summary::Label9], "0/0");
    EXPECT_EQ(db.view.summaries[RunView::Summary::Label11], "0/0");

    db.dm.reset();
    const auto articles = db.read(fixture::MgartFile);
    EXPECT_EQ(articles[0].at("CodiceIva"), txt("22"));
    EXPECT_EQ(articles[0].at("Prezzoivato"), num(122));
    const auto recordsAfter = db.recordBytes(fixture::MgartFile);
    EXPECT_EQ(recordsAfter[1], recordsBefore[1]);
    EXPECT_EQ(recordsAfter[2], recordsBefore[2]);
    for (const QString& untouched : {fixture::DatiFatturazioneFile, fixture::BolliFile, fixture::CganaFile})
        EXPECT_EQ(db.fileBytes(untouched), filesBefore.at(untouched)) << untouched.toStdString();
}

// A blank price the from-net mode cannot round stops the run at its article, with the conversion
// error: the articles before it keep their new code (the window then offers the undo).
TEST(ArticleSection, ConversionErrorStopsAtTheArticleAndLeavesTheRestUnscanned)
{
    RunDatabase db;
    db.addArticle("A1", txt("20"), num(100), num(120));
    db.addArticle("A2", txt("20"), blank, blank); // from net: a blank gross price cannot be rounded
    db.addArticle("A3", txt("20"), num(50), num(60));
    db.addInvoicing("D1", txt("20"), txt("20"));
    db.addStamp(txt("20"), txt("20"));
    db.write();
    db.typeCodes("20", "22");
    db.tickArticles(true);
    // The customers are ticked as well, to show that the error ends the whole run and not just the
    // article section.
    db.tickCustomers();
    db.chooseFromNet();
    db.setDecimals("2");
    const auto recordsBefore = db.recordBytes(fixture::MgartFile);
    const auto filesBefore = db.allFileBytes();

    try {
        db.run();
        FAIL() << "the run went on";
    } catch (const ConversionError& e) {
        EXPECT_EQ(e.text(), "Could not convert variant of type (Null) into type (Double)\n"
                            "Tabella \"mgart.DB\", record con Codice = \"A2\", campo \"Prezzoivato\".");
    }
    // The failed record must not stay in edit mode, or a later move or close could still write it.
    EXPECT_FALSE(db.dm->Mgart->IsEditing());

    // The error leaves the status line and the summaries as they were at that moment: the status
    // line says which section stopped.
    EXPECT_EQ(db.view.statusTexts.last(), "Aggiornamento anagrafica articoli in corso...");
    EXPECT_FALSE(db.view.log.contains("visible 0"));
    // A1 was already converted, yet the count is not shown: the summary is written only when the
    // section finishes.
    EXPECT_EQ(db.view.summaries[RunView::Summary::Label9], "0/0");
    EXPECT_EQ(db.view.summaries[RunView::Summary::Label11], "0/0");

    // The data module goes first, so that whatever closing the tables might write is already in
    // the files when they are compared.
    db.dm.reset();
    const auto articles = db.read(fixture::MgartFile);
    EXPECT_EQ(articles[0].at("CodiceIva"), txt("22"));
    EXPECT_EQ(articles[0].at("Prezzoivato"), num(122));
    const auto recordsAfter = db.recordBytes(fixture::MgartFile);
    // These two are compared byte by byte, not field by field, and record by record, since A1 has
    // legitimately changed in the same file.
    EXPECT_EQ(recordsAfter[1], recordsBefore[1]);
    EXPECT_EQ(recordsAfter[2], recordsBefore[2]);
    for (const QString& untouched : {fixture::DatiFatturazioneFile, fixture::BolliFile, fixture::CganaFile})
        EXPECT_EQ(db.fileBytes(untouched), filesBefore.at(untouched)) << untouched.toStdString();
}

// The preview lists every article whose blank price would stop the run, and writes nothing.
TEST(ArticleSection, APreviewListsEveryBlankPriceFromNet)
{
    RunDatabase db;
    db.addArticle("A1", txt("20"), num(100), num(120));
    db.addArticle("A2", txt("20"), blank, blank);
    db.addArticle("A3", txt("20"), num(50), num(60));
    db.addArticle("A4", txt("20"), blank, blank);
    db.addInvoicing("D1", txt("20"), txt("20"));
    db.addStamp(txt("20"), txt("20"));
    db.write();
    db.typeCodes("20", "22");
    db.tickArticles(true);
    db.tickCustomers();
    db.chooseFromNet();
    db.setDecimals("2");
    const auto filesBefore = db.allFileBytes();

    const auto checked = checkRunRequest(readRunRequest(db.view));
    RunOutcome outcome;
    RunMode mode;
    mode.preview = true;
    runReplacement(*db.dm, db.view, std::get<RunOptions>(checked), &outcome, mode);
    ASSERT_EQ(outcome.exceptions.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(outcome.exceptions[i].error, "Could not convert variant of type (Null) into type (Double)");
        EXPECT_EQ(outcome.exceptions[i].placeText(),
                  QStringLiteral("Tabella \"mgart.DB\", record con Codice = \"A%1\", campo \"Prezzoivato\".")
                      .arg(i == 0 ? 2 : 4));
    }
    db.dm.reset();
    EXPECT_TRUE(db.allFileBytes() == filesBefore);
    EXPECT_TRUE(journalsOf(db.dir.path()).empty());
}

// A failure after the prices of an article were written but before the article was posted: the
// article must not keep new prices under its old code, not even once the table is refreshed or
// walked again (which would write a pending edit back) or the next run starts.
TEST(ArticleSection, AFailedArticleIsDroppedWhole)
{
    RunDatabase db;
    // The new code has a character that the articles' code page (437) cannot hold, so writing it
    // fails after the prices were recomputed.
    db.addCode("€1", "Codice con euro", num(22));
    db.mgart.codePage = 437;
    db.mgart.sortOrder = QStringLiteral("intl");
    // A1 doesn't match in the first run; it is there for the second one, which replaces "21".
    db.addArticle("A1", txt("21"), num(10), num(12.1));
    db.addArticle("A2", txt("20"), num(100), num(120));
    db.addArticle("A3", txt("20"), num(50), num(60));
    db.write();
    db.typeCodes("20", "€1");
    db.tickArticles(true);
    db.chooseFromNet();
    db.setDecimals("2");
    // A2 is the first match and it fails, so nothing is posted before the error and the whole file
    // must stay identical.
    const QByteArray before = db.fileBytes(fixture::MgartFile);

    EXPECT_THROW(db.run(), StoreError);

    EXPECT_FALSE(db.dm->Mgart->IsEditing());
    ensureOpenAndRefreshed(*db.dm->Mgart);
    db.dm->Mgart->First();
    db.dm->Mgart->Next();
    db.dm->Mgart->Next();
    EXPECT_EQ(db.fileBytes(fixture::MgartFile), before);

    // The next run on the same data module starts from a clean table too.
    db.typeCodes("21", "22");
    // Only the codes were typed again, so prices are still recomputed from net: A1 goes from 10 to
    // 12.2. A2 must come out with its old code and its old 120, with no trace of the failed edit.
    db.run();
    db.dm.reset();
    const auto articles = db.read(fixture::MgartFile);
    EXPECT_EQ(articles[0].at("CodiceIva"), txt("22"));
    EXPECT_EQ(articles[0].at("Prezzoivato"), num(12.2));
    EXPECT_EQ(articles[1].at("CodiceIva"), txt("20"));
    EXPECT_EQ(articles[1].at("Prezzoivato"), num(120));
}

// The typed codes are text but the field holds numbers, so "20" has to equal 20.0. The 20.5 of A4
// must not match, which rules out comparing whole parts only, and a blank is no match either.
TEST(ArticleSection, NumericCodeFieldsCompareAsNumbers)
{
    RunDatabase db;
    fixture::field(db.mgart, "CodiceIva").type = 'N';
    db.addArticle("A1", num(22));
    db.addArticle("A2", num(20));
    db.addArticle("A3", blank);
    db.addArticle("A4", num(20.5));
    db.write();
    db.typeCodes("20", "22");
    db.tickArticles();

    db.run();

    EXPECT_EQ(db.view.summaries[RunView::Summary::Label9], "1/4");
    const auto articles = db.read(fixture::MgartFile);
    EXPECT_EQ(articles[0].at("CodiceIva"), num(22));
    EXPECT_EQ(articles[1].at("CodiceIva"), num(22)); // the text "22" stored as a number
    EXPECT_EQ(articles[2].at("CodiceIva"), blank);
    EXPECT_EQ(articles[3].at("CodiceIva"), num(20.5));

    // Compared again as "22" == 22.0: the same code rewritten on both.
    db.typeCodes("22", "22");
    db.run();
    EXPECT_EQ(db.view.summaries[RunView::Summary::Label9], "2/4");
}

// Against a numeric field the old code must itself become a number, and "ES" can't. The error
// names A2 and not A1, because the blank code of A1 is passed over before any conversion.
TEST(ArticleSection, NumericCodeFieldWithACodeThatIsNoNumberEndsTheRun)
{
    RunDatabase db;
    db.addCode("ES", "Esente", num(0));
    fixture::field(db.mgart, "CodiceIva").type = 'N';
    db.addArticle("A1", blank); // blank is never compared as a number
    db.addArticle("A2", num(20));
    // This field would match "ES" as text, so its unchanged bytes show that the run ended before
    // the invoicing settings were scanned.
    db.addInvoicing("D1", txt("ES"), blank);
    db.write();
    db.typeCodes("ES", "22");
    db.tickArticles();
    const auto before = db.allFileBytes();

    try {
        db.run();
        FAIL() << "the run went on";
    } catch (const ConversionError& e) {
        EXPECT_EQ(e.text(), "Could not convert variant of type (String) into type (Double)\n"
                            "Tabella \"mgart.DB\", record con Codice = \"A2\", campo \"CodiceIva\".");
    }
    db.dm.reset();
    EXPECT_EQ(db.allFileBytes(), before);
}

} // namespace
} // namespace sostavo::test

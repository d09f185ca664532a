// The price-list section: rows follow their article's code, get the new rate, and have their
// prices recomputed on request; the frame's summary counts the rows handled.
#include "RunDatabase.h"

#include "data/Errors.h"

#include <gtest/gtest.h>

namespace sostavo::test
{
namespace
{

TEST(PriceListSection, RowsFollowTheirArticleUnderTheOldOrTheNewCode)
{
    RunDatabase db;
    db.addArticle("A4", txt("20"));
    db.addArticle("A3", txt("22"));
    db.addArticle("A5", txt("21"));
    db.addArticle("A1", blank);
    db.addListRow("A1", "L1", num(20), num(10), num(12));
    db.addListRow("A2", "L1", num(20), num(10), num(12));
    db.addListRow("A3", "L1", num(20), num(10), num(12));
    db.addListRow("A3", "L2", blank, num(10), num(12));
    db.addListRow("A4", "L1", num(20), num(10), num(12));
    db.addListRow("A5", "L1", num(20), num(10), num(12));
    db.write();
    db.typeCodes("20", "22");
    db.tickPriceLists();
    const auto recordsBefore = db.recordBytes(fixture::MglisFile, "Codice_Articolo;Codice_Listino");

    db.run();

    EXPECT_EQ(db.view.summaries[RunView::Summary::Label10], "3/6");
    db.dm.reset();
    const auto rows = db.read(fixture::MglisFile, "Codice_Articolo;Codice_Listino");
    const auto recordsAfter = db.recordBytes(fixture::MglisFile, "Codice_Articolo;Codice_Listino");
    ASSERT_EQ(rows.size(), 6u);
    // In key order: A1 (blank code), A2 (missing), A3 L1 and L2 (new code), A4 (old code), A5 (other).
    EXPECT_EQ(recordsAfter[0], recordsBefore[0]);
    EXPECT_EQ(recordsAfter[1], recordsBefore[1]);
    EXPECT_EQ(rows[2].at("Percentuale_IVA"), num(22));
    EXPECT_EQ(rows[3].at("Percentuale_IVA"), num(22));
    EXPECT_EQ(rows[4].at("Percentuale_IVA"), num(22));
    EXPECT_EQ(recordsAfter[5], recordsBefore[5]);
    for (int i : {2, 3, 4}) { // prices untouched without "Importo ivato"
        EXPECT_EQ(rows[i].at("Prezzo_Listino"), num(10));
        EXPECT_EQ(rows[i].at("Prezzo_Listino_Ivato"), num(12));
    }
    // The articles are only looked up.
    const auto articles = db.read(fixture::MgartFile);
    EXPECT_EQ(articles[1].at("CodiceIva"), txt("22"));
    EXPECT_EQ(articles[2].at("CodiceIva"), txt("20"));
}

TEST(PriceListSection, AgainOnRowsAlreadyAtTheNewRateRebuildsFromTheSeparatedNet)
{
    RunDatabase db;
    db.addArticle("A1", txt("22"));
    db.addListRow("A1", "L1", num(22), num(83.33), num(101.67));
    db.write();
    db.typeCodes("20", "22");
    db.tickPriceLists(true);
    db.chooseSeparation();
    db.setDecimals("2");

    db.run();

    const auto rows = db.read(fixture::MglisFile);
    EXPECT_EQ(rows[0].at("Prezzo_Listino_Ivato"), num(101.67));
    EXPECT_EQ(rows[0].at("Prezzo_Listino"), num(83.34));
    EXPECT_EQ(rows[0].at("Percentuale_IVA"), num(22));
}

TEST(PriceListSection, BlankRowRateIsZeroAndABlankNewRateWritesZero)
{
    {
        SCOPED_TRACE("row rate blank: the gross price is taken as net");
        RunDatabase db;
        db.addArticle("A1", txt("20"));
        db.addListRow("A1", "L1", blank, blank, num(100));
        db.write();
        db.typeCodes("20", "22");
        db.tickPriceLists(true);
        db.chooseSeparation();
        db.setDecimals("2");
        db.run();
        const auto rows = db.read(fixture::MglisFile);
        EXPECT_EQ(rows[0].at("Prezzo_Listino_Ivato"), num(122));
        EXPECT_EQ(rows[0].at("Prezzo_Listino"), num(100));
    }
    {
        SCOPED_TRACE("new code without a rate");
        RunDatabase db;
        db.addArticle("A1", txt("20"));
        db.addListRow("A1", "L1", num(20), num(10), num(12));
        db.addListRow("A1", "L2", num(20), num(10), num(12));
        db.write();
        db.typeCodes("20", "NR");
        db.tickPriceLists();
        db.run();
        EXPECT_EQ(db.view.summaries[RunView::Summary::Label10], "2/2");
        for (const Row& row : db.read(fixture::MglisFile))
            EXPECT_EQ(row.at("Percentuale_IVA"), num(0));
    }
}

TEST(PriceListSection, AloneWithNoArticleUnderEitherCodeHandlesNothing)
{
    RunDatabase db;
    db.addArticle("A1", txt("21"));
    db.addListRow("A1", "L1", num(21), num(10), num(12.1));
    db.addListRow("A2", "L1", num(21), num(10), num(12.1));
    db.write();
    db.typeCodes("20", "22");
    db.tickPriceLists(true);
    db.chooseFromNet();
    const QByteArray before = db.fileBytes(fixture::MglisFile);

    db.run();

    EXPECT_EQ(db.view.summaries[RunView::Summary::Label10], "0/2");
    const auto sections = sectionsIn(db.view.log);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].maximum, 2);
    EXPECT_EQ(sections[0].steps, 2);
    EXPECT_EQ(sections[0].status, "Aggiornamento listini clienti in corso...");
    db.dm.reset();
    EXPECT_EQ(db.fileBytes(fixture::MglisFile), before);
}

// A failure after a row's prices were written but before the row was posted: the row keeps its
// old prices and rate, even after its table is refreshed and walked again.
TEST(PriceListSection, AFailedRowIsDroppedWhole)
{
    RunDatabase db;
    // The rate field of the rows is a short integer: the new rate does not fit and the write of
    // the rate fails after the prices were recomputed.
    db.addCode("BIG", "Fuori scala", num(40000));
    fixture::field(db.mglis, "Percentuale_IVA").type = 'S';
    db.addArticle("A1", txt("20"));
    db.addListRow("A1", "L1", FieldValue::integer(20), num(100), num(120));
    db.write();
    db.typeCodes("20", "BIG");
    db.tickPriceLists(true);
    db.chooseFromNet();
    db.setDecimals("2");
    const QByteArray before = db.fileBytes(fixture::MglisFile);

    EXPECT_THROW(db.run(), StoreError);

    EXPECT_FALSE(db.dm->mglis->IsEditing());
    ensureOpenAndRefreshed(*db.dm->mglis);
    db.dm->mglis->First();
    db.dm->mglis->Next();
    db.dm.reset();
    EXPECT_EQ(db.fileBytes(fixture::MglisFile), before);
}

} // namespace
} // namespace sostavo::test

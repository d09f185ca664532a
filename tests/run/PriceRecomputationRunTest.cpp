// The worked examples of the gross price recomputation, carried out by real runs on real files:
// once on an article (rates from the VAT table) and once on a price-list row (old rate from the
// row itself), in each mode.
#include "RunDatabase.h"

#include <gtest/gtest.h>

namespace sostavo::test
{
namespace
{

// The three ways to recompute a price pair. FromNet multiplies the net by the new rate's
// multiplier, Separation first takes the old rate out of the gross and then applies the new one,
// and KeepGross leaves the gross alone and derives the net from it.
enum class Mode { FromNet, Separation, KeepGross };

// One price pair before and after a run. Both tests use it, so an example has to hold whether its
// old rate comes from the VAT table or from the row. The decimals are text because the run parses
// them itself.
struct Example {
    const char* name;
    Mode mode;
    double oldRate;
    double newRate;
    const char* decimals;
    FieldValue net, gross;                 // before
    FieldValue expectedNet, expectedGross; // after
};

// Separating 100 from 20 to 22 shows that the net is carried on unrounded: 100 / 1.2 = 83.3333 is
// stored as 83.33, but the gross is 83.3333 * 1.22 = 101.67, where the stored 83.33 would give
// 101.66. At 4.125 with four decimals, 100 / 1.0412 = 96.0430, and that times 1.04125 is 100.0048.
const Example Examples[] = {
    {"from net 100 at 22", Mode::FromNet, 20, 22, "2", num(100), num(120), num(100), num(122)},
    {"from net 81.97 at 22", Mode::FromNet, 20, 22, "2", num(81.97), num(99), num(81.97), num(100)},
    {"from net 10 at 4.125, multiplier rounded to 1.0412", Mode::FromNet, 20, 4.125, "4", num(10), blank,
     num(10), num(10.412)},
    {"from net, net blank: gross only rounded", Mode::FromNet, 20, 22, "2", blank, num(98.765), blank,
     num(98.77)},
    {"separation 121 from 21 to 22", Mode::Separation, 21, 22, "2", num(100), num(121), num(100), num(122)},
    {"separation 100 from 20 to 22, net rewritten", Mode::Separation, 20, 22, "2", num(83.33), num(100),
     num(83.33), num(101.67)},
    {"separation 4.125 to 4.125: rounded old, unrounded new multiplier", Mode::Separation, 4.125, 4.125, "4",
     blank, num(100), num(96.043), num(100.0048)},
    {"separation, gross blank: nothing changes", Mode::Separation, 20, 22, "2", num(50), blank, num(50),
     blank},
    {"keeping the gross 122 at 22", Mode::KeepGross, 20, 22, "2", num(90), num(122), num(100), num(122)},
    {"keeping the gross 100 at 22, four decimals", Mode::KeepGross, 20, 22, "4", blank, num(100),
     num(81.9672), num(100)},
    {"keeping the gross 101.67 at 22: net 83.3361 rounded", Mode::KeepGross, 22, 22, "2", num(83.33),
     num(101.67), num(83.34), num(101.67)},
};

// KeepGross is the final else, so a mode added to the enum ends up there until it gets its own
// branch.
void choose(RunDatabase& db, Mode mode)
{
    if (mode == Mode::FromNet)
        db.chooseFromNet();
    else if (mode == Mode::Separation)
        db.chooseSeparation();
    else
        db.chooseKeepingGross();
}

TEST(PriceRecomputationRun, ArticleExamples)
{
    for (const Example& e : Examples) {
        SCOPED_TRACE(e.name);
        RunDatabase db;
        db.addCode("OLD", "Vecchio", num(e.oldRate));
        db.addCode("NEW", "Nuovo", num(e.newRate));
        db.addArticle("A1", txt("OLD"), e.net, e.gross);
        db.write();
        db.typeCodes("OLD", "NEW");
        db.tickArticles(true);
        choose(db, e.mode);
        db.setDecimals(e.decimals);

        db.run();

        // ASSERT leaves the whole test, so one refused example also skips those after it.
        ASSERT_TRUE(db.view.refusals.isEmpty());
        EXPECT_EQ(db.view.summaries[RunView::Summary::Label9], "1/1");
        db.dm.reset();
        const auto articles = db.read(fixture::MgartFile);
        EXPECT_EQ(articles[0].at("Prezzounitario"), e.expectedNet);
        EXPECT_EQ(articles[0].at("Prezzoivato"), e.expectedGross);
        EXPECT_EQ(articles[0].at("CodiceIva"), txt("NEW"));
    }
}

TEST(PriceRecomputationRun, PriceListExamples)
{
    for (const Example& e : Examples) {
        SCOPED_TRACE(e.name);
        RunDatabase db;
        // The VAT table's rate of the old code must not matter: the row's own rate is the old one.
        db.addCode("OLD", "Vecchio", num(50));
        db.addCode("NEW", "Nuovo", num(e.newRate));
        db.addArticle("A1", txt("OLD"));
        // With the table's 50, separating 121 would give a net of 80.67 instead of the 100 that
        // the row's 21 gives.
        db.addListRow("A1", "L1", num(e.oldRate), e.net, e.gross);
        db.write();
        db.typeCodes("OLD", "NEW");
        db.tickPriceLists(true);
        choose(db, e.mode);
        db.setDecimals(e.decimals);

        db.run();

        ASSERT_TRUE(db.view.refusals.isEmpty());
        EXPECT_EQ(db.view.summaries[RunView::Summary::Label10], "1/1");
        db.dm.reset();
        const auto rows = db.read(fixture::MglisFile);
        EXPECT_EQ(rows[0].at("Prezzo_Listino"), e.expectedNet);
        EXPECT_EQ(rows[0].at("Prezzo_Listino_Ivato"), e.expectedGross);
        // The row stores the rate itself, not the code, so a fraction such as 4.125 must arrive
        // whole.
        EXPECT_EQ(rows[0].at("Percentuale_IVA"), num(e.newRate));
        EXPECT_EQ(db.read(fixture::MgartFile)[0].at("CodiceIva"),
                  txt("OLD")); // the section changes no article
    }
}

} // namespace
} // namespace sostavo::test

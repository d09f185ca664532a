// What a run checks before it touches anything: the confirmation, the three refusals, the
// decimals text and its range. A stopped run leaves every file byte for byte as it was.
#include "RunDatabase.h"

#include "data/Errors.h"

#include <gtest/gtest.h>

#include <functional>

namespace sostavo::test
{
namespace
{

using Tick = RunView::Tick;
using Box = RunView::TextBox;

// Compared as a one-element list, so the run has to ask exactly once and word for word, even when
// a refusal follows.
const QString Question = QStringLiteral("Attenzione, Si raccomanda di effettuare una copia di backup prima "
                                        "di iniziare l'elaborazione, procedere?");
const QString DecimalsRefusal = QStringLiteral("Numero di decimali errato: indicare un valore da 0 a 10");

// A database where every section, with prices, would change something.
void fillEverySection(RunDatabase& db)
{
    // The records carry 20 as code or rate and the prices agree with it (100 net, 120 gross). A
    // run from 20 to 22 therefore finds one article, one list row and one customer, which is where
    // the 1/1 summaries come from.
    db.addArticle("A1", txt("20"), num(100), num(120));
    db.addListRow("A1", "L1", num(20), num(100), num(120));
    db.addCustomer("C1", txt("20"));
    db.addInvoicing("D1", txt("20"), txt("20"));
    db.addStamp(txt("20"), txt("20"));
    db.write();
}

// Asks for recomputed prices on articles and lists but picks no calculation mode. A test that
// wants to get past the mode check has to choose one itself; the missing-mode case relies on this.
void tickEverything(RunDatabase& db)
{
    db.tickArticles(true);
    db.tickPriceLists(true);
    db.tickCustomers();
}

// Holds for a stopped run and also for one that passes the checks with no section ticked: no log
// line, no event processing, and the summaries still at 0/0.
void expectNothingShownAfterTheChecks(const FakeView& view)
{
    EXPECT_TRUE(view.log.isEmpty()) << view.log.join(u'|').toStdString();
    EXPECT_EQ(view.processEventsCalls, 0);
    for (const auto& [label, text] : view.summaries)
        EXPECT_EQ(text, "0/0");
}

TEST(RunChecks, NoAnswerStopsBeforeAnything)
{
    RunDatabase db;
    fillEverySection(db);
    db.typeCodes("20", "22");
    tickEverything(db);
    db.chooseFromNet();
    // Parsing this text would throw and fail the test, so it proves that the answer is looked at
    // first.
    db.setDecimals("abc"); // not even parsed
    db.view.answerYes = false;
    const auto before = db.allFileBytes();

    db.run();

    EXPECT_EQ(db.view.questions, QStringList{Question});
    EXPECT_TRUE(db.view.refusals.isEmpty());
    expectNothingShownAfterTheChecks(db.view);
    EXPECT_EQ(db.allFileBytes(), before);
}

// One way to be refused. The options are applied after the database is filled and the codes are
// typed, so they can tick sections, choose a mode or set the decimals on top of that.
struct RefusalCase {
    const char* name;
    const char* oldCode;
    const char* newCode;
    std::function<void(RunDatabase&)> options;
    const char16_t* refusal;
};

// The cases fix the order of the checks as well as their texts: old code, then new code, then
// calculation mode, then the range of the decimals. Where two things are wrong, only the first is
// reported.
TEST(RunChecks, EachRefusalStopsWithItsTextAndTouchesNothing)
{
    const auto everythingFromNet = [](RunDatabase& db) {
        tickEverything(db);
        db.chooseFromNet();
    };
    const RefusalCase cases[] = {
        {"old code unknown", "99", "22", everythingFromNet,
         u"Codice IVA \"da sostituire\" errato o mancante"},
        {"old code without description", "ND", "22", everythingFromNet,
         u"Codice IVA \"da sostituire\" errato o mancante"},
        {"old code empty", "", "22", everythingFromNet, u"Codice IVA \"da sostituire\" errato o mancante"},
        {"both codes unknown: the first check speaks", "99", "98", everythingFromNet,
         u"Codice IVA \"da sostituire\" errato o mancante"},
        {"new code unknown", "20", "98", everythingFromNet, u"Codice IVA \"destinazione\" errato o mancante"},
        {"new code without description", "20", "ND", everythingFromNet,
         u"Codice IVA \"destinazione\" errato o mancante"},
        {"gross prices without a mode", "20", "22", [](RunDatabase& db) { tickEverything(db); },
         u"Tipo di calcolo importo ivato non definito"},
        {"a gross box ticked on an unticked section still needs a mode", "20", "22",
         [](RunDatabase& db) {
             // The box and the radio button's state are set directly because tickArticles(true)
             // would tick the article section too. Here only customers are ticked, yet the missing
             // mode must still be refused.
             db.tickCustomers();
             db.view.tick(Tick::ChkIvatomgart);
             db.view.radioButton1Enabled = true;
         },
         u"Tipo di calcolo importo ivato non definito"},
        {"decimals 11 with article prices", "20", "22",
         [](RunDatabase& db) {
             db.tickArticles(true);
             db.chooseSeparation();
             // One above the highest accepted value; DecimalsTenIsTheLastAccepted holds the other
             // side of this limit.
             db.setDecimals("11");
         },
         u"Numero di decimali errato: indicare un valore da 0 a 10"},
        {"decimals -1 with list prices", "20", "22",
         [](RunDatabase& db) {
             db.tickPriceLists(true);
             db.chooseFromNet();
             db.setDecimals("-1");
         },
         u"Numero di decimali errato: indicare un valore da 0 a 10"},
        {"decimals 12 (leading blanks) with both", "20", "22",
         [everythingFromNet](RunDatabase& db) {
             everythingFromNet(db);
             // The leading blank is valid for the parser, so this has to fail on its range, with a
             // refusal and not an exception.
             db.setDecimals(" 12");
         },
         u"Numero di decimali errato: indicare un valore da 0 a 10"},
        {"decimals 0x1F with both", "20", "22",
         [everythingFromNet](RunDatabase& db) {
             everythingFromNet(db);
             // Hexadecimal for 31: it parses, and is then out of range.
             db.setDecimals("0x1F");
         },
         u"Numero di decimali errato: indicare un valore da 0 a 10"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunDatabase db;
        fillEverySection(db);
        db.typeCodes(QString::fromUtf8(c.oldCode), QString::fromUtf8(c.newCode));
        c.options(db);
        // Taken after the options are applied, so nothing done in the setup can count as a change
        // made by the run.
        const auto before = db.allFileBytes();

        db.run();

        EXPECT_EQ(db.view.questions, QStringList{Question});
        // The list must hold this text alone: a run that went on to a later check would add a
        // second refusal.
        EXPECT_EQ(db.view.refusals, QStringList{QString::fromUtf16(c.refusal)});
        expectNothingShownAfterTheChecks(db.view);
        // Reopened from scratch, so no state held by the data module can hide a change.
        db.dm.reset();
        EXPECT_EQ(db.allFileBytes(), before);
    }
}

// The accepted texts are those of a 32-bit integer: -2147483648 passes and 2147483648 is one too
// many. Leading blanks and the hexadecimal forms 0x1F and $A are fine, while a trailing blank or
// an empty text is not.
TEST(RunChecks, DecimalsTextThatIsNoIntegerEndsTheRunWithThePlatformError)
{
    struct Case {
        const char* text;
        bool accepted;
    };
    // Parsed even when no price is recomputed and no section is ticked.
    const Case cases[] = {
        {"abc", false},        {"", false},    {" 12", true}, {"0x1F", true},
        {"2147483648", false}, {"12 ", false}, {"$A", true},  {"-2147483648", true},
    };
    for (bool sectionsTicked : {false, true}) {
        for (const Case& c : cases) {
            const QString text = QString::fromUtf8(c.text);
            SCOPED_TRACE(text.toStdString() + (sectionsTicked ? " (customers ticked)" : " (nothing ticked)"));
            RunDatabase db;
            fillEverySection(db);
            db.typeCodes("20", "22");
            if (sectionsTicked)
                db.tickCustomers();
            db.setDecimals(text);
            const auto before = db.allFileBytes();

            // Values far outside 0 to 10 go through here because no price is recomputed, so the
            // range is not checked.
            if (c.accepted) {
                EXPECT_NO_THROW(db.run());
                EXPECT_EQ(db.view.summaries[RunView::Summary::Label11], sectionsTicked ? "1/1" : "0/0");
                continue;
            }
            try {
                db.run();
                // Reached only if the run did not throw. ADD_FAILURE records that without leaving
                // the loop, so the remaining texts are still tried.
                ADD_FAILURE() << "the run went on";
            } catch (const Error& e) {
                // The text is quoted as typed, blanks included: "12 " gives ''12 '' is not a valid
                // integer value.
                EXPECT_EQ(e.text(), "''" + text + "'' is not a valid integer value");
            }
            EXPECT_TRUE(db.view.refusals.isEmpty());
            expectNothingShownAfterTheChecks(db.view);
            db.dm.reset();
            EXPECT_EQ(db.allFileBytes(), before);
        }
    }
}

// The text "abc" would throw if it were parsed, and no mode is chosen either. Only the refusal of
// the new code may appear, so the codes come before both.
TEST(RunChecks, RefusalsComeBeforeTheDecimalsAreParsed)
{
    RunDatabase db;
    fillEverySection(db);
    db.typeCodes("20", "98");
    tickEverything(db);
    db.setDecimals("abc");

    EXPECT_NO_THROW(db.run());
    EXPECT_EQ(db.view.refusals, QStringList{"Codice IVA \"destinazione\" errato o mancante"});
}

TEST(RunChecks, DecimalsOutOfRangePassWhenNoPriceIsRecomputed)
{
    // Ticked sections without their "Importo ivato" box: the value is parsed and unused.
    for (const char* decimals : {"11", "-5", "2147483647"}) {
        // A value refused with recomputed prices must pass here, and the sections still have to do
        // their work: new code and rate written, gross left at 120.
        SCOPED_TRACE(decimals);
        RunDatabase db;
        fillEverySection(db);
        db.typeCodes("20", "22");
        db.tickArticles();
        db.tickPriceLists();
        db.tickCustomers();
        db.setDecimals(decimals);

        db.run();

        EXPECT_TRUE(db.view.refusals.isEmpty());
        EXPECT_EQ(db.view.summaries[RunView::Summary::Label9], "1/1");
        EXPECT_EQ(db.view.summaries[RunView::Summary::Label10], "1/1");
        EXPECT_EQ(db.view.summaries[RunView::Summary::Label11], "1/1");
        const auto articles = db.read(fixture::MgartFile);
        ASSERT_EQ(articles.size(), 1u);
        EXPECT_EQ(articles[0].at("CodiceIva"), txt("22"));
        EXPECT_EQ(articles[0].at("Prezzoivato"), num(120)); // prices untouched
        const auto rows = db.read(fixture::MglisFile);
        EXPECT_EQ(rows[0].at("Percentuale_IVA"), num(22));
        EXPECT_EQ(rows[0].at("Prezzo_Listino_Ivato"), num(120));
    }
}

TEST(RunChecks, DecimalsTenIsTheLastAccepted)
{
    RunDatabase db;
    fillEverySection(db);
    db.typeCodes("20", "22");
    db.tickArticles(true);
    db.chooseFromNet();
    db.setDecimals("10");

    db.run();

    EXPECT_TRUE(db.view.refusals.isEmpty());
    // 100 * 1.22 gives 122 exactly at ten decimals, so the limit itself can be used and not just
    // accepted.
    EXPECT_EQ(db.read(fixture::MgartFile)[0].at("Prezzoivato"), num(122));
}

TEST(RunChecks, NoSectionTickedRunsTheChecksAndChangesNothing)
{
    RunDatabase db;
    fillEverySection(db);
    db.typeCodes("20", "22");
    const auto before = db.allFileBytes();

    db.run();

    // The question shows that the run did start; without it, the unchanged files would prove
    // nothing.
    EXPECT_EQ(db.view.questions.size(), 1);
    EXPECT_TRUE(db.view.refusals.isEmpty());
    expectNothingShownAfterTheChecks(db.view);
    db.dm.reset();
    EXPECT_EQ(db.allFileBytes(), before);
}

// The options are read once, when the run starts: whatever the controls say once the run is under
// way changes nothing of what it does.
TEST(RunChecks, TheOptionsReadAtTheStartHoldForTheWholeRun)
{
    RunDatabase db;
    fillEverySection(db);
    db.typeCodes("20", "22");
    tickEverything(db);
    db.chooseFromNet();
    db.setDecimals("2");
    // The callback holds the same view that the run was given, so its changes reach the real
    // controls. If the run read them again, code 10 could be written instead of 22, or the
    // customers could be left out.
    db.view.duringRun = [&view = db.view] {
        view.texts[Box::CodIVA1] = QStringLiteral("22");
        view.texts[Box::CodIVA2] = QStringLiteral("10");
        view.texts[Box::DesCodIVA2].clear();
        view.texts[Box::Edit1] = QStringLiteral("x");
        view.tick(Tick::Chkcgana, false);
        view.tick(Tick::RadioButton1, false);
        view.tick(Tick::RadioButton2);
    };

    db.run();

    EXPECT_TRUE(db.view.refusals.isEmpty());
    EXPECT_EQ(db.view.summaries[RunView::Summary::Label9], "1/1");
    EXPECT_EQ(db.view.summaries[RunView::Summary::Label10], "1/1");
    // Customers are still handled although Chkcgana is cleared on the way.
    EXPECT_EQ(db.view.summaries[RunView::Summary::Label11], "1/1");
    db.dm.reset();
    EXPECT_EQ(db.read(QStringLiteral("mgart.DB"))[0].at(QStringLiteral("CodiceIva")), txt("22"));
    EXPECT_EQ(db.read(QStringLiteral("cgana.DB"))[0].at(QStringLiteral("Esenzioneiva")), txt("22"));
    // From the net price (100) at 22 % with 2 decimals: 122, not the separation's result.
    EXPECT_EQ(db.read(QStringLiteral("mglis.DB"))[0].at(QStringLiteral("Prezzo_Listino_Ivato")), num(122));
}

} // namespace
} // namespace sostavo::test

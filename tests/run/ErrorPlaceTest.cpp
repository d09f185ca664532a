// An error that stops a run in the middle of a table keeps its own text, of its own kind, and says
// where on a second line: the table, the record (its key, or its position in a table without one)
// and the field. One that a record's own values raise (a price that cannot be recomputed) is also
// listed by the preview, with the same error and place, among every record that would stop the run.
#include "RunDatabase.h"

#include "data/Errors.h"
#include "run/RunControl.h"

#include <QFile>

#include <functional>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

namespace sostavo::test
{
namespace
{

// The exception class runError caught. An error of some other class has no value here and travels
// as an empty optional, which matches no case.
enum class Kind { Conversion, Arithmetic, Store };

struct Case {
    const char* name;
    std::function<void(RunDatabase&)> prepare; // fills the tables and the window, before and after write()
    Kind kind;
    const char* text;    // the error's own text, then the line that says where
    bool listed = false; // raised by the record's own values: the preview lists it
};

// Needs the codes typed by the caller. Both gross boxes are ticked, so a run that gets past the
// articles goes on to compute the price lists.
void blankPricesFromNet(RunDatabase& db)
{
    db.tickArticles(true);
    db.tickPriceLists(true);
    db.chooseFromNet();
    db.setDecimals("2");
}

const Case Cases[] = {
    {"a blank price from net, in a price-list row",
     [](RunDatabase& db) {
         // The article already has the new code 22, so the article section has nothing to change
         // in it, while its price-list rows still count. Row L1 has its prices and passes; L2 has
         // a blank net price to compute from.
         db.addArticle("A1", txt("22"));
         db.addListRow("A1", "L1", num(20), num(100), num(120));
         db.addListRow("A1", "L2", num(20), blank, blank);
         db.write();
         db.typeCodes("20", "22");
         blankPricesFromNet(db);
     },
     Kind::Conversion,
     "Could not convert variant of type (Null) into type (Double)\n"
     "Tabella \"MGLis.DB\", record con Codice_Articolo = \"A1\", Codice_Listino = \"L2\", campo "
     "\"Prezzo_Listino_Ivato\".",
     true},
    {"a blank gross price kept, in an article",
     [](RunDatabase& db) {
         db.addArticle("A1", txt("20"), num(100), num(120));
         db.addArticle("A2", txt("20"), num(100), blank);
         db.write();
         db.typeCodes("20", "22");
         db.tickArticles(true);
         db.chooseKeepingGross();
         db.setDecimals("2");
     },
     Kind::Conversion,
     "Could not convert variant of type (Null) into type (Double)\n"
     "Tabella \"mgart.DB\", record con Codice = \"A2\", campo \"Prezzoivato\".",
     true},
    {"a recomputed price beyond its field's range, in an article",
     [](RunDatabase& db) {
         fixture::field(db.mgart, "Prezzoivato").type = 'S'; // a short integer: up to 32767
         db.addArticle("A1", txt("20"), num(100), num(120));
         db.addArticle("A2", txt("20"), num(27000), num(30000));
         db.write();
         db.typeCodes("20", "22");
         db.tickArticles(true);
         db.chooseFromNet();
         db.setDecimals("0");
     },
     Kind::Store,
     "Tabella \"mgart.DB\", campo \"Prezzoivato\": il valore 32940.0000 è fuori dall'intervallo da -32767 a "
     "32767.\n"
     "Tabella \"mgart.DB\", record con Codice = \"A2\", campo \"Prezzoivato\".",
     true},
    {"separation with an old rate of -100 %",
     [](RunDatabase& db) {
         // Taking the VAT out of a gross price divides by 1 + rate/100, here 1 + -100/100 = 0, so
         // the 121 of the article cannot be separated.
         db.addCode("NEG", "Negativa", num(-100));
         db.addArticle("A1", txt("NEG"), num(100), num(121));
         db.write();
         db.typeCodes("NEG", "22");
         db.tickArticles(true);
         db.chooseSeparation();
         db.setDecimals("2");
     },
     Kind::Arithmetic,
     "Floating point division by zero\n"
     "Tabella \"mgart.DB\", record con Codice = \"A1\", campo \"Prezzoivato\".",
     true},
    {"a code scan: a numeric code field and a code that is no number",
     [](RunDatabase& db) {
         db.addCode("ES", "Esente", num(0));
         // The field must be numeric before the rows are added and written. Comparing the old code
         // "ES" with the 20 of C2 then needs a number that "ES" cannot give; the blank of C1
         // passes without an error.
         fixture::field(db.cgana, "Esenzioneiva").type = 'N';
         db.addCustomer("C1", blank);
         db.addCustomer("C2", num(20));
         db.write();
         db.typeCodes("ES", "22");
         db.tickCustomers();
     },
     Kind::Conversion,
     "Could not convert variant of type (String) into type (Double)\n"
     "Tabella \"CGAna.DB\", record con Codice = \"C2\", campo \"Esenzioneiva\"."},
    {"a code scan of a table without key: the record by its position",
     [](RunDatabase& db) {
         db.addCode("ES", "Esente", num(0));
         // Only the second code field turns numeric; the first stays text and compares with "ES"
         // without trouble. The position in the message counts from 1, hence "n. 2" for the second
         // stamp.
         fixture::field(db.bolli, "CodiceIVASpesePostali").type = 'N';
         db.addStamp(txt("20"), blank);
         db.addStamp(txt("21"), num(20));
         db.write();
         db.typeCodes("ES", "22");
         db.tickArticles();
     },
     Kind::Conversion,
     "Could not convert variant of type (String) into type (Double)\n"
     "Tabella \"Bolli.DB\", record n. 2, campo \"CodiceIVASpesePostali\"."},
    {"the article of a price-list row: named in its own table",
     [](RunDatabase& db) {
         db.addCode("ES", "Esente", num(0));
         // Only the price lists are ticked, yet the failing field belongs to the article looked up
         // for the row. The message must therefore give the article's table and key, not those of
         // the row.
         fixture::field(db.mgart, "CodiceIva").type = 'N';
         db.addArticle("A7", num(20));
         db.addListRow("A7", "L1", num(20));
         db.write();
         db.typeCodes("ES", "22");
         db.tickPriceLists();
     },
     Kind::Conversion,
     "Could not convert variant of type (String) into type (Double)\n"
     "Tabella \"mgart.DB\", record con Codice = \"A7\", campo \"CodiceIva\"."},
    {"a value the field refuses, refused before the first record",
     [](RunDatabase& db) {
         // The articles' code page (437) has no euro sign for the new code.
         db.addCode("€1", "Codice con euro", num(22));
         // Only the articles change code page, so the VAT table can still hold the code. The text
         // has a single line and no record, since the new code is refused before a record is
         // reached.
         db.mgart.codePage = 437;
         db.mgart.sortOrder = QStringLiteral("intl");
         db.addArticle("A1", txt("20"), num(100), num(120));
         db.write();
         db.typeCodes("20", "€1");
         db.tickArticles();
     },
     Kind::Store,
     "Tabella \"mgart.DB\", campo \"CodiceIva\": il carattere \"€\" non esiste nella codifica CP437 della "
     "tabella."},
};

// What a preview of the run the window asks for lists as records that would stop it.
std::vector<RecordNote> previewExceptions(RunDatabase& db)
{
    const auto checked = checkRunRequest(readRunRequest(db.view));
    RunOutcome outcome;
    RunMode mode;
    mode.preview = true;
    runReplacement(*db.dm, db.view, std::get<RunOptions>(checked), &outcome, mode);
    return outcome.exceptions;
}

// The run's error: its kind as caught, and its text.
std::pair<std::optional<Kind>, QString> runError(RunDatabase& db)
{
    try {
        db.run();
    } catch (const ConversionError& e) {
        // Handlers are tried in order, so the general Error comes after the specific kinds; placed
        // first, it would take their errors and lose the kind.
        return {Kind::Conversion, e.text()};
    } catch (const ArithmeticError& e) {
        return {Kind::Arithmetic, e.text()};
    } catch (const StoreError& e) {
        return {Kind::Store, e.text()};
    } catch (const Error& e) {
        return {std::nullopt, e.text()};
    }
    // A run without an error gives no kind and a text no case expects, so both comparisons fail
    // and the output shows why.
    return {std::nullopt, QStringLiteral("<the run went on>")};
}

TEST(ErrorPlace, TheSecondLineNamesTableRecordAndField)
{
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        RunDatabase db;
        c.prepare(db);
        const auto [kind, text] = runError(db);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        if (!c.listed)
            continue;
        RunDatabase fresh;
        c.prepare(fresh);
        const std::vector<RecordNote> listed = previewExceptions(fresh);
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].error + u'\n' + listed[0].placeText(), QString::fromUtf8(c.text));
    }
}

TEST(ErrorPlace, ErrorsBeforeTheFirstRecordKeepTheirText)
{
    RunDatabase db;
    db.addArticle("A1", txt("20"), num(100), num(120));
    db.write();
    db.typeCodes("20", "22");
    blankPricesFromNet(db);
    // Removed after write(), so the run finds the table gone when it needs it. Without the removal
    // there would be no such error to check, hence the assertion.
    ASSERT_TRUE(QFile::remove(db.path(fixture::MgartFile)));

    const auto [kind, text] = runError(db);
    EXPECT_EQ(kind, Kind::Store);
    EXPECT_TRUE(text.contains(QStringLiteral("mgart.DB"))) << text.toStdString();
    // The place is added after a line break, so a text without one shows that no place was added.
    EXPECT_FALSE(text.contains(u'\n')) << text.toStdString();
}

} // namespace
} // namespace sostavo::test

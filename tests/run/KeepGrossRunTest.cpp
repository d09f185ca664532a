// Keeping the VAT-inclusive prices, on the demo database and through sostavo-run as a user runs
// it: for every number of decimals the gross prices of articles and price lists stay byte for
// byte and the nets become the gross prices without the new VAT; a blank gross price stops the
// run at its record, and the undo puts every table back as it was. The journal, the history and
// the printed summary name the mode.
#include "RunDatabase.h"
#include "RunTool.h"

#include "data/journal/JournalCatalogue.h"
#include "fixture/DemoDatabase.h"
#include "run/RunOptions.h"
#include "run/RunReport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <tuple>

namespace sostavo::test
{
namespace
{

using testing::HasSubstr;

void writeDemo(RunDatabase& db)
{
    for (const fixture::TableSpec& t : fixture::demoDatabase())
        for (fixture::TableSpec* member :
             {&db.codIva, &db.mgart, &db.mglis, &db.cgana, &db.datiFatturazione, &db.bolli, &db.tabgenerale})
            if (member->fileName == t.fileName)
                *member = t;
    db.write();
    db.dm.reset(); // the program opens the files itself
}

// Where a field lies in a record of the table: the fields before it, by their widths.
std::pair<int, int> placeOf(const fixture::TableSpec& table, const QString& name)
{
    int offset = 0;
    for (const fixture::FieldSpec& field : table.fields) {
        const int width = field.type == 'A' ? field.size : 8; // the demo's other fields are $ and N
        if (field.name == name)
            return {offset, width};
        offset += width;
    }
    ADD_FAILURE() << "no field " << name.toStdString();
    return {0, 0};
}

// The bytes of one field in every record of a table, in its key order.
std::vector<QByteArray> fieldBytes(const RunDatabase& db, const fixture::TableSpec& table,
                                   const QString& name)
{
    const auto [offset, width] = placeOf(table, name);
    std::vector<QByteArray> bytes;
    for (const QByteArray& record : db.recordBytes(table.fileName))
        bytes.push_back(record.mid(offset, width));
    return bytes;
}

QStringList keepGrossArguments(const RunDatabase& db, const char* oldCode, const char* newCode, int decimals)
{
    return {"--db",
            db.dir.path(),
            "--old",
            QString::fromLatin1(oldCode),
            "--new",
            QString::fromLatin1(newCode),
            "--articles",
            "--lists",
            "--gross-articles",
            "--gross-lists",
            "--mode",
            "keep-gross",
            "--decimals",
            QString::number(decimals)};
}

// Nets worked out by hand, for 0 to 10 decimals: the gross price divided by 1.21 and taken to the
// ten-thousandth, then rounded to the decimals, halves away from zero.
struct HandNets {
    const char* file;
    const char* key; // Codice, or Codice_Articolo + "/" + Codice_Listino
    double nets[11];
};

// 10 -> 21 meets no blank gross price on the demo: 18 articles, 24 price-list rows.
const HandNets ByHand[] = {
    // 9.85 / 1.21 = 8.14049…: 8.1405, whose nearest double lies below the half at three decimals.
    {"mgart.DB", "LEG-0246", {8, 8.1, 8.14, 8.14, 8.1405, 8.1405, 8.1405, 8.1405, 8.1405, 8.1405, 8.1405}},
    // 8.25 / 1.21 = 6.81818…: 6.8182.
    {"mgart.DB", "PEL-0247", {7, 6.8, 6.82, 6.818, 6.8182, 6.8182, 6.8182, 6.8182, 6.8182, 6.8182, 6.8182}},
    // A row of an article under 10: 3.65 / 1.21 = 3.01652…: 3.0165, a half at three decimals.
    {"MGLis.DB",
     "PIA-0250/PROMO",
     {3, 3, 3.02, 3.017, 3.0165, 3.0165, 3.0165, 3.0165, 3.0165, 3.0165, 3.0165}},
    // A row whose article is already under 21: 4.10 / 1.21 = 3.38842…: 3.3884.
    {"MGLis.DB",
     "GUA-0092/PROMO",
     {3, 3.4, 3.39, 3.388, 3.3884, 3.3884, 3.3884, 3.3884, 3.3884, 3.3884, 3.3884}},
};

TEST(KeepGrossOnTheDemo, GrossPricesStayByteForByteAtEveryDecimalCount)
{
    for (int d = 0; d <= 10; ++d) {
        SCOPED_TRACE(testing::Message() << d << " decimals");
        RunDatabase db;
        writeDemo(db);
        const auto articleGross = fieldBytes(db, db.mgart, QStringLiteral("Prezzoivato"));
        const auto listGross = fieldBytes(db, db.mglis, QStringLiteral("Prezzo_Listino_Ivato"));

        const ToolResult result = runTool(keepGrossArguments(db, "10", "21", d));

        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_EQ(result.out, "articoli 18/271\nlistini 24/241\nclienti 0/0\n");
        EXPECT_EQ(fieldBytes(db, db.mgart, QStringLiteral("Prezzoivato")), articleGross);
        EXPECT_EQ(fieldBytes(db, db.mglis, QStringLiteral("Prezzo_Listino_Ivato")), listGross);

        const auto articles = db.read(fixture::MgartFile);
        const auto rows = db.read(fixture::MglisFile);
        for (const HandNets& hand : ByHand) {
            SCOPED_TRACE(hand.key);
            const bool article = QLatin1String(hand.file) == fixture::MgartFile;
            bool found = false;
            for (const Row& row : article ? articles : rows) {
                const QString key = article ? row.at("Codice").asText()
                                            : row.at("Codice_Articolo").asText() + QLatin1Char('/') +
                                                  row.at("Codice_Listino").asText();
                if (key != QLatin1String(hand.key))
                    continue;
                found = true;
                EXPECT_EQ(row.at(article ? "Prezzounitario" : "Prezzo_Listino"), num(hand.nets[d]));
            }
            EXPECT_TRUE(found);
        }
    }
}

// The journal names the mode; the history and the printed summary say it in Italian.
TEST(KeepGrossOnTheDemo, TheJournalTheHistoryAndTheSummaryNameTheMode)
{
    RunDatabase db;
    writeDemo(db);
    ASSERT_EQ(runTool(keepGrossArguments(db, "10", "21", 2)).exitCode, 0);

    const std::vector<JournalSummary> journals = journalsOf(db.dir.path());
    ASSERT_EQ(journals.size(), 1u);
    EXPECT_EQ(journals[0].details.value(QStringLiteral("mode")).toString(), "keep-gross");
    const ToolResult history = runTool({"--db", db.dir.path(), "--history"});
    EXPECT_THAT(history.out.toStdString(), HasSubstr("calcolo importo IVATO: Importo IVATO invariato"));

    db.dm = std::make_unique<TDMTutto>();
    const RunReport report = runReport(*db.dm, db.dir.path(), journals[0].id);
    const auto fact = std::find_if(report.facts.begin(), report.facts.end(),
                                   [](const auto& f) { return f.first == "Calcolo importo IVATO"; });
    ASSERT_NE(fact, report.facts.end());
    EXPECT_EQ(fact->second, "Importo IVATO invariato");
}

// The names journals keep, those written before the third mode included.
TEST(PriceModeNames, JournalNamesReadBackAsTheirModes)
{
    const std::tuple<const char*, std::optional<PriceMode>, const char*> names[] = {
        {"net", PriceMode::FromNet, "Dall'imponibile"},
        {"separation", PriceMode::Separation, "Scorporo importo IVATO"},
        {"keep-gross", PriceMode::KeepGross, "Importo IVATO invariato"},
        {"netto", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const auto& [name, mode, label] : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(priceModeNamed(QString::fromLatin1(name)), mode);
        if (mode) {
            EXPECT_EQ(priceModeName(*mode), name);
            EXPECT_EQ(priceModeLabel(*mode), QString::fromUtf8(label));
        }
    }
}

// The demo's own change, 20 -> 22, meets a gross price never filled in: the run stops there,
// naming it, with the records before it posted; the undo takes them back.
TEST(KeepGrossOnTheDemo, ABlankGrossPriceStopsTheRunAndTheUndoPutsEverythingBack)
{
    RunDatabase db;
    writeDemo(db);
    const auto before = db.allFileBytes();

    // The first article under 20, in key order, whose gross price is blank.
    QString blankArticle;
    for (const Row& article : db.read(fixture::MgartFile)) {
        if (article.at("CodiceIva") == txt("20") && article.at("Prezzoivato").isNull()) {
            blankArticle = article.at("Codice").asText();
            break;
        }
    }
    ASSERT_FALSE(blankArticle.isEmpty());

    const ToolResult result = runTool(keepGrossArguments(db, "20", "22", 2));

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.startsWith(QStringLiteral("Could not convert variant of type (Null) into type "
                                                     "(Double)\nTabella \"mgart.DB\", record con Codice = "
                                                     "\"%1\", campo \"Prezzoivato\".\n")
                                          .arg(blankArticle)))
        << result.err.toStdString();
    EXPECT_THAT(result.err.toStdString(), ::testing::HasSubstr("--undo"));
    ASSERT_NE(db.allFileBytes(), before) << "the articles before it are posted";

    const ToolResult undo = runTool({"--db", db.dir.path(), "--undo"});
    EXPECT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    EXPECT_TRUE(db.allFileBytes() == before);
}

} // namespace
} // namespace sostavo::test

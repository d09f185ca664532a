// Keeping the VAT-inclusive prices, on the demo database and through sostavo-run as a user runs
// it: for every number of decimals the gross prices of articles and price lists stay byte for
// byte and the nets become the gross prices without the new VAT; a blank gross price refuses the
// run before its first write, every one of them listed by the preview, unless the user chose to
// leave such records as they are; the undo puts every table back as it was. The journal, the history and
// the printed summary name the mode.
#include "RunDatabase.h"
#include "RunTool.h"

#include "data/journal/JournalCatalogue.h"
#include "fixture/DemoDatabase.h"
#include "run/RunOptions.h"
#include "run/RunReport.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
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

// The records of the demo that keeping the gross prices for 20 -> 22 cannot change, in the walks'
// order: the articles under 20 whose gross price was never filled in, then the price-list rows
// of articles under 20 or 22 without a gross price. Each with its key as the change list writes it,
// and the bytes of its record.
struct BlankGross {
    QString table;
    QString key;
    QString field;
    QByteArray bytes;
};

std::vector<BlankGross> blankGrossPrices(const RunDatabase& db)
{
    std::vector<BlankGross> blanks;
    QSet<QString> followed; // the articles whose rows the price-list section handles
    const auto articles = db.read(fixture::MgartFile);
    const auto articleBytes = db.recordBytes(fixture::MgartFile);
    for (std::size_t i = 0; i < articles.size(); ++i) {
        const Row& article = articles[i];
        if (article.at("CodiceIva") == txt("20") || article.at("CodiceIva") == txt("22"))
            followed.insert(article.at("Codice").asText());
        if (article.at("CodiceIva") == txt("20") && article.at("Prezzoivato").isNull())
            blanks.push_back({QStringLiteral("mgart.DB"), "Codice=" + article.at("Codice").asText(),
                              QStringLiteral("Prezzoivato"), articleBytes[i]});
    }
    const auto rows = db.read(fixture::MglisFile);
    const auto rowBytes = db.recordBytes(fixture::MglisFile);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        if (followed.contains(row.at("Codice_Articolo").asText()) && row.at("Prezzo_Listino_Ivato").isNull())
            blanks.push_back({QStringLiteral("MGLis.DB"),
                              "Codice_Articolo=" + row.at("Codice_Articolo").asText() +
                                  ";Codice_Listino=" + row.at("Codice_Listino").asText(),
                              QStringLiteral("Prezzo_Listino_Ivato"), rowBytes[i]});
    }
    return blanks;
}

// The demo's own change, 20 -> 22, meets gross prices never filled in: the preview lists every one
// at once, with table, record and field, and the run stops at the first of them.
TEST(KeepGrossOnTheDemo, ThePreviewListsEveryBlankGrossPriceAtOnceAndTheRunStopsAtTheFirst)
{
    RunDatabase db;
    writeDemo(db);
    const auto before = db.allFileBytes();
    const std::vector<BlankGross> blanks = blankGrossPrices(db);
    ASSERT_EQ(std::count_if(blanks.begin(), blanks.end(),
                            [](const BlankGross& b) { return b.table == "mgart.DB"; }),
              4);
    ASSERT_GT(blanks.size(), 4u);

    const ToolResult preview = runTool(keepGrossArguments(db, "20", "22", 2) + QStringList{"--dry-run"});
    EXPECT_EQ(preview.exitCode, 1);
    const QStringList out = preview.out.split(u'\n');
    const qsizetype heading = out.indexOf(
        QStringLiteral("Record da correggere, che fermerebbero l'elaborazione: %1").arg(blanks.size()));
    ASSERT_GE(heading, 0) << preview.out.toStdString();
    for (std::size_t i = 0; i < blanks.size(); ++i) {
        SCOPED_TRACE(blanks[i].key.toStdString());
        const QString line = out.value(heading + 1 + static_cast<qsizetype>(i));
        EXPECT_TRUE(line.startsWith(QStringLiteral("  Tabella \"%1\", record con ").arg(blanks[i].table)))
            << line.toStdString();
        EXPECT_TRUE(line.contains(
            QStringLiteral("campo \"%1\". Could not convert variant of type (Null)").arg(blanks[i].field)))
            << line.toStdString();
        for (const QString& part : blanks[i].key.split(u';'))
            EXPECT_TRUE(line.contains(part.section(u'=', 0, 0) + " = \"" + part.section(u'=', 1) + u'"'))
                << line.toStdString();
    }

    EXPECT_TRUE(db.allFileBytes() == before);

    // The run itself stops at the first of them, as it always has: the records before it keep
    // their change, which --undo puts back.
    const ToolResult run = runTool(keepGrossArguments(db, "20", "22", 2));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith(
        QStringLiteral(
            "Could not convert variant of type (Null) into type (Double)\nTabella \"%1\", record con ")
            .arg(blanks[0].table)))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("--undo"))) << run.err.toStdString();
    EXPECT_FALSE(db.allFileBytes() == before);
    EXPECT_EQ(runTool({"--db", db.dir.path(), "--undo"}).exitCode, 0);
    EXPECT_TRUE(db.allFileBytes() == before);
}

// With the choice to leave them as they are, the same run completes: every record without a
// gross price stays byte for byte, and is listed on the terminal, in the change list, in the
// history and in the printed summary's data; the undo puts everything back.
TEST(KeepGrossOnTheDemo, LeavingTheRecordsWithoutAGrossPriceUnchangedTheRunCompletes)
{
    RunDatabase db;
    writeDemo(db);
    const auto before = db.allFileBytes();
    const std::vector<BlankGross> blanks = blankGrossPrices(db);
    const QTemporaryDir out;
    const QString list = out.filePath(QStringLiteral("modifiche.tsv"));

    const ToolResult preview =
        runTool(keepGrossArguments(db, "20", "22", 2) + QStringList{"--salta-ivato-vuoto", "--dry-run"});
    EXPECT_EQ(preview.exitCode, 0) << preview.err.toStdString();
    EXPECT_TRUE(preview.out.contains(
        QStringLiteral("Record senza prezzo ivato che resterebbero invariati: %1\n").arg(blanks.size())))
        << preview.out.toStdString();

    const ToolResult run = runTool(keepGrossArguments(db, "20", "22", 2) +
                                   QStringList{"--salta-ivato-vuoto", "--changes", list});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(
        QStringLiteral("Record senza prezzo ivato lasciati invariati: %1\n").arg(blanks.size())))
        << run.out.toStdString();
    EXPECT_FALSE(db.allFileBytes() == before) << "the others changed";

    // Byte for byte, every one of them; the other articles under 20 moved to 22.
    const std::vector<BlankGross> after = blankGrossPrices(db);
    std::map<QString, QByteArray> afterBytes;
    for (const BlankGross& blank : after)
        afterBytes[blank.table + u'/' + blank.key] = blank.bytes;
    for (const BlankGross& blank : blanks) {
        SCOPED_TRACE(blank.key.toStdString());
        EXPECT_EQ(afterBytes[blank.table + u'/' + blank.key], blank.bytes);
    }
    for (const Row& article : db.read(fixture::MgartFile)) {
        if (article.at("CodiceIva") == txt("20")) {
            EXPECT_TRUE(article.at("Prezzoivato").isNull()) << article.at("Codice").asText().toStdString();
        }
    }

    // The change list ends with them, after a heading line.
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    const auto firstNote =
        std::find_if(lines.begin(), lines.end(), [](const QString& line) { return line.startsWith(u'#'); });
    ASSERT_NE(firstNote, lines.end());
    QStringList notes(firstNote, lines.end());
    ASSERT_EQ(notes.size(), static_cast<qsizetype>(blanks.size() + 1));
    EXPECT_EQ(notes[0], QStringLiteral("#\tRecord lasciati invariati perché senza prezzo IVATO (tabella, "
                                       "chiave, campo): %1")
                            .arg(blanks.size()));
    for (std::size_t i = 0; i < blanks.size(); ++i)
        EXPECT_EQ(notes[static_cast<qsizetype>(i) + 1],
                  "#\t" + blanks[i].table + u'\t' + blanks[i].key + u'\t' + blanks[i].field);
    for (const BlankGross& blank : blanks)
        for (auto line = lines.begin(); line != firstNote; ++line)
            EXPECT_FALSE(line->startsWith(blank.table + u'\t' + blank.key + u'\t')) << line->toStdString();

    // The list written again from the journal ends the same way.
    const QString again = out.filePath(QStringLiteral("dal-giornale.tsv"));
    ASSERT_EQ(runTool({"--db", db.dir.path(), "--history", "--changes", again}).exitCode, 0);
    QFile fromJournal(again);
    ASSERT_TRUE(fromJournal.open(QIODevice::ReadOnly));
    const QStringList againLines = QString::fromUtf8(fromJournal.readAll()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(againLines.mid(againLines.size() - notes.size()), notes);

    // The history, from the journal; the printed summary's data.
    const std::vector<JournalSummary> journals = journalsOf(db.dir.path());
    ASSERT_EQ(journals.size(), 1u);
    const ToolResult history = runTool({"--db", db.dir.path(), "--history"});
    EXPECT_TRUE(history.out.contains(
        QStringLiteral("%1 record senza prezzo IVATO lasciati invariati").arg(blanks.size())))
        << history.out.toStdString();
    for (const BlankGross& blank : blanks)
        EXPECT_TRUE(
            history.out.contains(QStringLiteral("    lasciato invariato: Tabella \"%1\", record con %2, "
                                                "campo \"%3\"\n")
                                     .arg(blank.table, blank.key, blank.field)))
            << blank.key.toStdString();
    db.dm = std::make_unique<TDMTutto>();
    const RunReport report = runReport(*db.dm, db.dir.path(), journals[0].id);
    ASSERT_EQ(report.skipped.size(), blanks.size());
    for (std::size_t i = 0; i < blanks.size(); ++i)
        EXPECT_EQ(report.skipped[i], (SkippedRecord{blanks[i].table, blanks[i].key, blanks[i].field}));
    const auto fact = std::find_if(report.facts.begin(), report.facts.end(),
                                   [](const auto& f) { return f.first == "Record senza prezzo IVATO"; });
    ASSERT_NE(fact, report.facts.end());
    EXPECT_EQ(fact->second, QStringLiteral("%1, lasciati invariati").arg(blanks.size()));
    db.dm.reset();

    const ToolResult undo = runTool({"--db", db.dir.path(), "--undo"});
    EXPECT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    EXPECT_TRUE(db.allFileBytes() == before);
}

// The choice is the keep-gross mode's alone: the other modes stop at a blank price as they did.
TEST(KeepGrossChoice, OnlyTheKeepGrossModeTakesIt)
{
    RunDatabase db;
    writeDemo(db);
    for (const char* mode : {"net", "separation"}) {
        SCOPED_TRACE(mode);
        QStringList arguments = keepGrossArguments(db, "20", "22", 2) + QStringList{"--salta-ivato-vuoto"};
        arguments[arguments.indexOf("keep-gross")] = QString::fromLatin1(mode);
        const ToolResult result = runTool(arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.err.contains("--salta-ivato-vuoto si usa solo con --mode keep-gross"))
            << result.err.toStdString();
    }
}

} // namespace
} // namespace sostavo::test

// A run put back after another program inserted or deleted records: the invoicing program keeps a
// keyed table's records in key order within a block, so a record added or taken away moves the ones
// after it by one slot, and a full block splits. Through sostavo-run as a user runs it: a run, the
// other program's change (made as the engine makes it, tools/fixture/TableEdits.h), then --undo:
// every table record by record, each record the run changed back as before the run, every other
// record as the other program left it, and no byte outside those records touched. A recovery (of the
// run killed at its end, or of its undo killed before writing) is refused instead, naming the table
// the other program changed since, and leaves every byte as that program left it.
#include "RunDatabase.h"
#include "RunTool.h"
#include "support/JournalCrash.h"

#include "data/journal/JournalCatalogue.h"
#include "data/paradox/Codec.h"
#include "fixture/TableEdits.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>

namespace sostavo::test
{
namespace
{

using fixture::FieldValues;
using ::testing::HasSubstr;

QByteArray article(int number, const char* suffix = "")
{
    return QStringLiteral("ZAN-%1%2")
        .arg(number, 4, 10, QLatin1Char('0'))
        .arg(QLatin1String(suffix))
        .toLatin1();
}

// Thirty articles ZAN-0220..ZAN-0249, those from ZAN-0230 to ZAN-0245 under the code the run
// replaces, each with two price-list rows; customers and the stamp-duty table under it too.
void fill(RunDatabase& db)
{
    for (int i = 220; i < 250; ++i) {
        const QByteArray code = article(i);
        const bool changed = i >= 230 && i <= 245;
        const double net = 10 + (i - 220) * 1.25;
        db.addArticle(code.constData(), txt(changed ? "20" : i % 2 ? "21" : "22"), num(net), num(net * 1.2));
        db.addListRow(code.constData(), "L1", num(changed ? 20 : 21), num(net * 0.9), num(net * 1.08));
        db.addListRow(code.constData(), "L2", num(changed ? 20 : 21), num(net * 0.8), num(net * 0.96));
    }
    for (int i = 0; i < 12; ++i)
        db.addCustomer(QStringLiteral("C%1").arg(i, 3, 10, QLatin1Char('0')).toLatin1().constData(),
                       txt(i % 3 ? "20" : "21"));
    db.addInvoicing("D1", txt("20"), txt("21"));
    db.addStamp(txt("21"), txt("21"));
    db.addStamp(txt("20"), txt("20"));
}

QStringList runArguments(const QString& folder)
{
    return {"--db",
            folder,
            "--old",
            "20",
            "--new",
            "22",
            "--articles",
            "--lists",
            "--customers",
            "--gross-articles",
            "--gross-lists",
            "--mode",
            "net",
            "--decimals",
            "2"};
}

FieldValues newArticle(const QByteArray& code)
{
    return {{"Codice", FieldValue::text(QString::fromLatin1(code))},
            {"Descrizione", txt("Aggiunto dopo l'elaborazione")},
            {"CodiceIva", txt("22")},
            {"Prezzounitario", num(5)},
            {"Prezzoivato", num(6.1)}};
}

// One table as a test compares it: its rows in walk order, and what names each row.
struct TableRows {
    const fixture::TableSpec* layout;
    QString index;
    std::vector<Row> rows;
};

// A keyed table's row by its key; an unkeyed table's by all it holds.
std::string identityOf(const fixture::TableSpec& layout, const Row& row)
{
    std::string text;
    const std::size_t fields =
        layout.keyFields > 0 ? static_cast<std::size_t>(layout.keyFields) : layout.fields.size();
    for (std::size_t f = 0; f < fields; ++f) {
        const FieldValue& value = row.at(layout.fields[f].name);
        text += (value.isNull() ? std::string("<vuoto>") : value.toText().toStdString()) + "|";
    }
    return text;
}

std::string rowText(const Row& row)
{
    std::string text;
    for (const auto& [name, value] : row)
        text += name.toStdString() + "=" +
                (value.isNull() ? std::string("<vuoto>") : value.toText().toStdString()) + " ";
    return text;
}

struct Tables {
    std::map<QString, TableRows> tables;
    std::map<QString, QByteArray> bytes;
};

Tables readTables(const RunDatabase& db)
{
    Tables now;
    const std::vector<std::pair<const fixture::TableSpec*, QString>> written{
        {&db.mgart, QStringLiteral("Codice")},
        {&db.mglis, QStringLiteral("Codice_Articolo;Codice_Listino")},
        {&db.cgana, QStringLiteral("Codice")},
        {&db.datiFatturazione, QStringLiteral("Divisione")},
        {&db.bolli, QString()}};
    for (const auto& [layout, index] : written)
        now.tables[layout->fileName] = TableRows{layout, index, db.read(layout->fileName, index)};
    now.bytes = db.allFileBytes();
    return now;
}

// What the undo must leave: every row the run changed as before the run, every other row as the
// other program left it. A run never moves a record, so a row after the run stands at the place
// it had before it.
std::vector<Row> expectedRows(const TableRows& before, const TableRows& after, const TableRows& other,
                              std::set<std::string>& changed)
{
    std::map<std::string, const Row*> beforeOf;
    for (std::size_t r = 0; r < after.rows.size(); ++r)
        if (after.rows[r] != before.rows[r])
            beforeOf[identityOf(*after.layout, after.rows[r])] = &before.rows[r];
    std::vector<Row> expected;
    for (const Row& row : other.rows) {
        const std::string identity = identityOf(*other.layout, row);
        const auto was = beforeOf.find(identity);
        expected.push_back(was == beforeOf.end() ? row : *was->second);
        if (was != beforeOf.end())
            changed.insert(identity);
    }
    return expected;
}

// Every byte the undo wrote lies in a record the run changed.
void expectOnlyChangedRecordsWritten(const QString& name, const QByteArray& other, const QByteArray& undone,
                                     const TableRows& otherRows, const std::set<std::string>& changed)
{
    ASSERT_EQ(undone.size(), other.size()) << name.toStdString();
    const paradox::TableHeader header = paradox::parseHeader(undone, undone.size(), name);
    const std::vector<std::uint32_t> offsets = paradox::recordOffsets(header, undone, name);
    ASSERT_EQ(offsets.size(), otherRows.rows.size());
    std::vector<bool> mayChange(static_cast<std::size_t>(undone.size()), false);
    for (std::size_t r = 0; r < offsets.size(); ++r)
        if (changed.count(identityOf(*otherRows.layout, otherRows.rows[r])))
            std::fill_n(mayChange.begin() + offsets[r], header.recordSize, true);
    for (qsizetype i = 0; i < undone.size(); ++i)
        if (undone[i] != other[i] && !mayChange[static_cast<std::size_t>(i)]) {
            ADD_FAILURE() << name.toStdString() << ": byte " << i
                          << " written outside every record the run changed";
            return;
        }
}

// What the undo must leave, table by table and record by record.
void expectPutBack(const Tables& before, const Tables& after, const Tables& other, const Tables& undone)
{
    for (const auto& [name, rows] : undone.tables) {
        SCOPED_TRACE(name.toStdString());
        std::set<std::string> changed;
        const std::vector<Row> expected =
            expectedRows(before.tables.at(name), after.tables.at(name), other.tables.at(name), changed);
        ASSERT_EQ(rows.rows.size(), expected.size());
        for (std::size_t r = 0; r < expected.size(); ++r)
            EXPECT_EQ(rowText(rows.rows[r]), rowText(expected[r])) << "row " << r;
        expectOnlyChangedRecordsWritten(name, other.bytes.at(name), undone.bytes.at(name),
                                        other.tables.at(name), changed);
    }
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
}

// How the run is put back after the other program's change: the state the folder is left in once
// the run has ended (the tables as after it), and what sostavo-run is then asked.
struct Way {
    const char* what;
    std::function<QStringList(const RunDatabase&, const Tables&)> leave;
    bool refused = false; // a recovery: refused once another program changed a table since
};

std::vector<Way> ways()
{
    return {
        {"undone", [](const RunDatabase&, const Tables&) { return QStringList{"--undo"}; }},
        {"recovered after the run was killed at its end",
         [](const RunDatabase& db, const Tables&) {
             reopenAsInterrupted(journalsOf(db.dir.path()).back().path);
             return QStringList{"--recover"};
         },
         true},
        {"an undo killed before its first table write, finished",
         [](const RunDatabase& db, const Tables& after) {
             const QString run = journalsOf(db.dir.path()).back().path;
             const QByteArray runJournal = readAll(run);
             EXPECT_EQ(runTool({"--db", db.dir.path(), "--undo"}).exitCode, 0);
             reopenAsInterrupted(journalsOf(db.dir.path()).back().path);
             writeAll(run, runJournal);
             for (const auto& [name, bytes] : after.bytes)
                 writeAll(db.path(name), bytes);
             return QStringList{"--recover"};
         },
         true},
    };
}

struct Case {
    const char* what;
    double fillFactor;                             // of the articles' and price lists' blocks
    std::function<void(const RunDatabase&)> other; // what the other program does after the run
    std::vector<std::string> says;                 // in the undo's message
};

TEST(MovedRecords, AnUndoPutsBackTheRecordsTheRunChangedWhereverAnotherProgramMovedThem)
{
    const auto mgart = [](const RunDatabase& db) { return db.path(fixture::MgartFile); };
    const std::vector<Case> cases{
        {"an article inserted before the changed ones, in a block with room",
         0.5,
         [&](const RunDatabase& db) { fixture::insertRecord(mgart(db), newArticle(article(225, "A"))); },
         {"com'erano prima", "da un altro programma, che aveva aggiunto o cancellato altri record"}},
        {"an article inserted after the changed ones",
         0.5,
         [&](const RunDatabase& db) { fixture::insertRecord(mgart(db), newArticle(article(247, "A"))); },
         {"com'erano prima"}},
        {"an article inserted among the changed ones, in a block with room",
         0.5,
         [&](const RunDatabase& db) { fixture::insertRecord(mgart(db), newArticle(article(240, "B"))); },
         {"com'erano prima", "da un altro programma, che aveva aggiunto o cancellato altri record"}},
        {"an article inserted among the changed ones, in a full block that splits",
         1.0,
         [&](const RunDatabase& db) { fixture::insertRecord(mgart(db), newArticle(article(235, "A"))); },
         {"com'erano prima", "da un altro programma, che aveva aggiunto o cancellato altri record"}},
        {"an article the run did not change deleted before the changed ones",
         0.5,
         [&](const RunDatabase& db) { ASSERT_TRUE(fixture::deleteRecord(mgart(db), {txt("ZAN-0226")})); },
         {"com'erano prima", "da un altro programma, che aveva aggiunto o cancellato altri record"}},
        {"an article the run changed deleted",
         0.5,
         [&](const RunDatabase& db) { ASSERT_TRUE(fixture::deleteRecord(mgart(db), {txt("ZAN-0232")})); },
         {"che ci sono ancora sono com'erano prima", "non ci sono più", "Codice = \"ZAN-0232\"",
          "da un altro programma, che aveva aggiunto o cancellato altri record"}},
        {"a price-list row inserted among the changed ones",
         0.5,
         [](const RunDatabase& db) {
             fixture::insertRecord(db.path(fixture::MglisFile), {{"Codice_Articolo", txt("ZAN-0233")},
                                                                 {"Codice_Listino", txt("L15")},
                                                                 {"Percentuale_IVA", num(22)},
                                                                 {"Prezzo_Listino", num(3)},
                                                                 {"Prezzo_Listino_Ivato", num(3.66)}});
         },
         {"com'erano prima", "da un altro programma, che aveva aggiunto o cancellato altri record"}},
        {"a stamp-duty record deleted before the one the run changed",
         0.5,
         [](const RunDatabase& db) { ASSERT_TRUE(fixture::deleteRecordAt(db.path(fixture::BolliFile), 0)); },
         {"com'erano prima", "da un altro programma, che aveva aggiunto o cancellato altri record"}},
        {"the stamp-duty record the run changed deleted",
         0.5,
         [](const RunDatabase& db) { ASSERT_TRUE(fixture::deleteRecordAt(db.path(fixture::BolliFile), 1)); },
         {"che ci sono ancora sono com'erano prima", "non ci sono più", "tabella \"Bolli.DB\", record n. 2"}},
    };
    for (const Case& c : cases) {
        for (const Way& way : ways()) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << way.what);
            const OwnDataHome home;
            RunDatabase db;
            fill(db);
            db.mgart.fillFactor = c.fillFactor;
            db.mglis.fillFactor = c.fillFactor;
            db.write();
            db.dm.reset();
            const Tables before = readTables(db);
            const ToolResult run = runTool(runArguments(db.dir.path()));
            ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
            const Tables after = readTables(db);
            const QTemporaryDir lists;
            const QString listBefore = lists.filePath(QStringLiteral("prima.tsv"));
            const bool readsChanges = !way.refused;
            if (readsChanges) {
                ASSERT_EQ(runTool({"--db", db.dir.path(), "--history", "--changes", listBefore}).exitCode, 0);
            }
            const QStringList putBack = way.leave(db, after);
            c.other(db);
            const Tables other = readTables(db);
            if (readsChanges) {
                // The run's changes read from its journal name the same records, fields and values
                // (a record gone since by its key) wherever the other program moved them. An unkeyed
                // table's record is named by its place in the file now, which a deletion before it
                // changes.
                const QString listAfter = lists.filePath(QStringLiteral("dopo.tsv"));
                const ToolResult history =
                    runTool({"--db", db.dir.path(), "--history", "--changes", listAfter});
                EXPECT_EQ(history.exitCode, 0) << history.err.toStdString();
                const auto unplaced = [](const QString& path) {
                    return QString::fromUtf8(readAll(path))
                        .replace(QRegularExpression(QStringLiteral("\\tn\\. \\d+\\t")),
                                 QStringLiteral("\tn. ?\t"))
                        .toStdString();
                };
                EXPECT_EQ(unplaced(listAfter), unplaced(listBefore));
            }

            const ToolResult done = runTool(QStringList{"--db", db.dir.path()} << putBack);
            if (way.refused) {
                EXPECT_EQ(done.exitCode, 1);
                EXPECT_THAT(done.err.toStdString(), HasSubstr("è stato modificato dopo l'interruzione"));
                EXPECT_THAT(done.err.toStdString(), HasSubstr("--conferma"));
                for (const auto& [name, bytes] : other.bytes)
                    if (bytes != after.bytes.at(name)) {
                        EXPECT_THAT(done.err.toStdString(), HasSubstr(name.toStdString()));
                    }
                EXPECT_TRUE(readTables(db).bytes == other.bytes) << "a refused recovery wrote";
                continue;
            }
            EXPECT_EQ(done.exitCode, 0) << done.err.toStdString();
            for (const std::string& says : c.says)
                EXPECT_THAT(done.out.toStdString(), HasSubstr(says));
            expectPutBack(before, after, other, readTables(db));
        }
    }
}

} // namespace
} // namespace sostavo::test

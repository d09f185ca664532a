// The tables are shared on the network and every computer keeps its own journals: a recovery writes
// only into tables that are, but for what it puts back, as the interrupted run left them. A run
// killed part way, then the tables changed: the same change made to the end from another computer
// (another data location), a customer added by the invoicing program, or, on this computer, a later
// run over a journal that had been moved away and put back. The recovery, from sostavo-run or from
// the window's start-up, is refused with the way out and leaves every byte as it was. And the tables
// of a killed run copied to another folder: nothing starts there while the journal is unfinished,
// and the journal is applied only through its own folder.
#include "RunDatabase.h"
#include "RunTool.h"
#include "support/JournalCrash.h"

#include "data/Errors.h"
#include "data/journal/JournalCatalogue.h"
#include "fixture/TableEdits.h"
#include "run/KeptRuns.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sostavo::test
{
namespace
{

using ::testing::HasSubstr;
using Files = std::map<QString, QByteArray>;

QStringList runArguments(const QString& folder)
{
    return {"--db",        folder,
            "--old",       "20",
            "--new",       "22",
            "--articles",  "--lists",
            "--customers", "--gross-articles",
            "--mode",      "net",
            "--decimals",  "2"};
}

void writeTables(const QString& folder, const Files& files)
{
    for (const auto& [name, bytes] : files) {
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    file.write(bytes) == bytes.size());
    }
}

struct Case {
    const char* what;
    // What happens to the tables once the run was killed (its journal at journal).
    std::function<void(const QString& folder, const QString& journal)> since;
    std::vector<std::string> says;
};

TEST(SharedTables, ARecoveryRefusesTablesChangedSinceItsRunWasInterrupted)
{
    const std::vector<Case> cases{
        {"the same change made to the end from another computer",
         [](const QString& folder, const QString&) {
             QTemporaryDir otherComputer;
             QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
             environment.insert(QStringLiteral("XDG_DATA_HOME"), otherComputer.path());
             const ToolResult there = runTool(runArguments(folder), environment);
             ASSERT_EQ(there.exitCode, 0) << there.err.toStdString();
         },
         {"è stato modificato dopo l'interruzione", "Controllare le tabelle"}},
        {"a customer added by the invoicing program",
         [](const QString& folder, const QString&) {
             fixture::insertRecord(
                 folder + u'/' + fixture::CganaFile,
                 {{"Codice", FieldValue::text(QStringLiteral("C0"))}, {"Esenzioneiva", txt("20")}});
         },
         {"è stato modificato dopo l'interruzione", "CGAna.DB"}},
        {"a later run here, over the journal moved away and put back",
         [](const QString& folder, const QString& journal) {
             const QString away = journal + QStringLiteral(".via");
             ASSERT_TRUE(QFile::rename(journal, away));
             ASSERT_EQ(runTool(runArguments(folder)).exitCode, 0);
             ASSERT_EQ(runTool({"--db", folder, "--undo"}).exitCode, 0);
             ASSERT_EQ(runTool(runArguments(folder)).exitCode, 0);
             ASSERT_TRUE(QFile::rename(away, journal));
         },
         {"ma dopo di essa l'elaborazione", "ha modificato le stesse tabelle", "Ripristino non eseguito"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OwnDataHome home;
        RunDatabase db;
        fillThreeSections(db);
        db.write();
        db.dm.reset();
        const QString folder = db.dir.path();
        Files killed = db.allFileBytes();
        const ToolResult run = runTool(runArguments(folder));
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const JournalSummary finished = journalsOf(folder).back();
        const QString journal = killedAfterSpans(finished.path, 3, killed);
        writeTables(folder, killed);
        ASSERT_EQ(journalsOf(folder).back().state, JournalSummary::State::Interrupted);

        c.since(folder, journal);
        const Files changed = db.allFileBytes();
        ASSERT_FALSE(changed == killed);

        const ToolResult recover = runTool({"--db", folder, "--recover"});
        EXPECT_EQ(recover.exitCode, 1);
        for (const std::string& says : c.says)
            EXPECT_THAT(recover.err.toStdString(), HasSubstr(says));
        EXPECT_THAT(recover.err.toStdString(),
                    HasSubstr("--archivia " + finished.id.toStdString() + " --conferma"));
        EXPECT_TRUE(db.allFileBytes() == changed) << "a refused recovery wrote";

        // The window's start-up recovers the same way.
        EXPECT_THROW(recoverFolder(folder), StoreError);
        EXPECT_TRUE(db.allFileBytes() == changed) << "a refused recovery wrote";
        EXPECT_EQ(journalById(folder, finished.id)->state, JournalSummary::State::Interrupted);
    }
}

TEST(SharedTables, NothingStartsOnACopyOfTheTablesOfAnInterruptedRun)
{
    RunDatabase db;
    fillThreeSections(db);
    db.write();
    db.dm.reset();
    const QString folder = db.dir.path();
    const Files before = db.allFileBytes();
    Files killed = before;
    ASSERT_EQ(runTool(runArguments(folder)).exitCode, 0);
    const JournalSummary finished = journalsOf(folder).back();
    killedAfterSpans(finished.path, 3, killed);
    writeTables(folder, killed);

    QTemporaryDir copy;
    ASSERT_TRUE(copy.isValid());
    writeTables(copy.path(), killed);
    const std::vector<QStringList> commands{
        runArguments(copy.path()),
        runArguments(copy.path()) << "--dry-run",
        {"--db", copy.path(), "--undo"},
        {"--db", copy.path(), "--recover"},
    };
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(u' ').toStdString());
        const ToolResult refused = runTool(command);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_THAT(refused.err.toStdString(),
                    HasSubstr(QDir::toNativeSeparators(journalsOf(folder).back().path).toStdString()));
        EXPECT_THAT(refused.err.toStdString(), HasSubstr("--recover"));
        EXPECT_THAT(refused.err.toStdString(),
                    HasSubstr("--archivia " + finished.id.toStdString() + " --conferma"));
    }
    EXPECT_THROW(recoverFolder(copy.path()), StoreError); // the window's start-up
    Files inCopy;
    for (const auto& [name, bytes] : killed) {
        QFile file(copy.path() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        inCopy[name] = file.readAll();
    }
    EXPECT_TRUE(inCopy == killed) << "a refused command wrote into the copy";

    // Through its own folder the run is recovered.
    const ToolResult recover = runTool({"--db", folder, "--recover"});
    EXPECT_EQ(recover.exitCode, 0) << recover.err.toStdString();
    EXPECT_TRUE(db.allFileBytes() == before);
}

} // namespace
} // namespace sostavo::test

// The tables are shared on the network and every computer keeps its own journals: a recovery writes
// only into tables that are, but for what it puts back, as the interrupted run left them. A run
// killed part way, then the tables changed: the same change made to the end from another computer
// (another data location), a customer added by the invoicing program, or, on this computer, a later
// run over a journal that had been moved away and put back. The recovery, from sostavo-run or from
// the window's start-up, is refused with the way out and leaves every byte as it was. And the tables
// of a killed run reached through another path (copied to another folder, or the folder seen
// through a bind mount with its tables put back by rename): nothing starts there while the journal
// is unfinished, and the journal is applied only through its own folder.
#include "RunDatabase.h"
#include "RunTool.h"
#include "support/JournalCrash.h"

#include "data/Errors.h"
#include "data/journal/JournalCatalogue.h"
#include "data/platform/FileIdentity.h"
#include "fixture/TableEdits.h"
#include "run/KeptRuns.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>

#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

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

#ifdef __linux__
// The folder seen at another path through a bind mount, in a mount namespace of the test's own
// (the children it starts see it too); unmounted before its mount point goes.
class BindMount
{
  public:
    BindMount(const QString& folder, const QString& at)
    {
        if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return;
        m_at = at;
        m_mounted = ::mount(QFile::encodeName(folder).constData(), QFile::encodeName(at).constData(), nullptr,
                            MS_BIND, nullptr) == 0;
    }
    ~BindMount()
    {
        if (m_mounted)
            (void)::umount2(QFile::encodeName(m_at).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

  private:
    QString m_at;
    bool m_mounted = false;
};

// Each table file replaced by a new file of the same bytes, renamed over it, as rsync and most
// backup tools put a folder back: no table keeps the identity the journal recorded.
void putBackByRename(const QString& folder, const Files& files)
{
    for (const auto& [name, bytes] : files) {
        const QString fresh = folder + u'/' + name + QStringLiteral(".tmp");
        QFile file(fresh);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        ASSERT_EQ(::rename(QFile::encodeName(fresh).constData(),
                           QFile::encodeName(folder + u'/' + name).constData()),
                  0);
    }
}
#endif

TEST(SharedTables, NothingStartsOnAnotherPathToTheTablesOfAnInterruptedRun)
{
    struct Way {
        const char* what;
        bool bindMount; // else a copy of the tables in another folder
    };
    std::vector<Way> ways{{"a copied folder", false}};
#ifdef __linux__
    ways.push_back({"a bind mount of the folder, its tables put back by rename", true});
#endif
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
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

        QTemporaryDir other;
        ASSERT_TRUE(other.isValid());
#ifdef __linux__
        std::optional<BindMount> mount;
        if (way.bindMount) {
            mount.emplace(folder, other.path());
            if (!mount->mounted()) {
                std::cout << "[ SKIPPED  ] " << way.what << ": no bind mount here (needs root)\n";
                continue;
            }
            ASSERT_TRUE(fileIdentity(other.path()) == fileIdentity(folder)) << "not the same folder";
            putBackByRename(folder, killed);
        }
#endif
        if (!way.bindMount)
            writeTables(other.path(), killed);
        const std::vector<QStringList> commands{
            runArguments(other.path()),
            runArguments(other.path()) << "--dry-run",
            {"--db", other.path(), "--undo"},
            {"--db", other.path(), "--recover"},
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
        EXPECT_THROW(recoverFolder(other.path()), StoreError); // the window's start-up
        Files there;
        for (const auto& [name, bytes] : killed) {
            QFile file(other.path() + u'/' + name);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            there[name] = file.readAll();
        }
        EXPECT_TRUE(there == killed) << "a refused command wrote into the tables";

        // Through its own folder the run is recovered.
        const ToolResult recover = runTool({"--db", folder, "--recover"});
        EXPECT_EQ(recover.exitCode, 0) << recover.err.toStdString();
        EXPECT_TRUE(db.allFileBytes() == before);
    }
}

} // namespace
} // namespace sostavo::test

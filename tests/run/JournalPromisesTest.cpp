// What the journal promises, each tried the way it was once broken, through sostavo-run as a user
// runs it: one folder under any spelling, nothing on top of an unfinished journal whoever holds
// it, an interrupted undo finished and told as an undo, damage never applied, one undo for one
// run, and a folder reached through a path longer than the system's limit.
#include "FaultyDisk.h"
#include "RunDatabase.h"
#include "RunTool.h"
#include "store/OtherProcessLock.h"
#include "support/HelperProcess.h"
#include "support/JournalCrash.h"

#include "data/Errors.h"
#include "data/journal/JournalCatalogue.h"
#include "data/journal/JournalFormat.h"
#include "data/platform/FileIdentity.h"
#include "run/KeptRuns.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <list>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sostavo::test
{
namespace
{

using ::testing::HasSubstr;
using Files = std::map<QString, QByteArray>;

// A filled database closed for sostavo-run, with the states a test compares against.
struct Folder {
    RunDatabase db;
    QString path;
    Folder()
    {
        fillThreeSections(db);
        db.write();
        db.dm.reset();
        path = db.dir.path();
    }
    Files files() const { return db.allFileBytes(); }
};

QStringList runArguments(const QString& folder, const char* oldCode = "20", const char* newCode = "22")
{
    return {"--db",        folder,
            "--old",       oldCode,
            "--new",       newCode,
            "--articles",  "--lists",
            "--customers", "--gross-articles",
            "--mode",      "net",
            "--decimals",  "2"};
}

// The newest journal of the folder.
JournalSummary newest(const QString& folder)
{
    const std::vector<JournalSummary> journals = journalsOf(folder);
    if (journals.empty())
        throw std::runtime_error("no journal");
    return journals.back();
}

// A run through sostavo-run, then made into what a kill just before its end leaves.
void interruptedRun(const QString& folder)
{
    const ToolResult run = runTool(runArguments(folder));
    if (run.exitCode != 0)
        throw std::runtime_error("the run failed: " + run.err.toStdString());
    reopenAsInterrupted(newest(folder).path);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// The journal at path as an earlier program version wrote it: format version 2 (every record and
// the header checksummed with CRC-32) or 3 (CRC-32C), whose spans do not name their records, or 4,
// whose records follow the header in its page.
void rewriteAsVersion(const QString& path, int version)
{
    const QByteArray bytes = readAll(path);
    const journal::Contents contents = journal::parse(bytes);
    if (!contents.usable() || contents.header.version != journal::FormatVersion)
        throw std::runtime_error("not a journal of the present version");
    journal::Header header = contents.header;
    header.version = version;
    const qsizetype start = journal::recordsStart(version);
    QByteArray records;
    for (qsizetype at = journal::recordsStart(journal::FormatVersion); at < contents.readBytes;) {
        qsizetype length = 0;
        for (int i = 3; i >= 0; --i)
            length = (length << 8) | static_cast<unsigned char>(bytes[at + i]);
        const auto type = static_cast<journal::RecordType>(bytes[at + 4]);
        QByteArray payload = bytes.mid(at + 8, length);
        if (type == journal::RecordType::Span && version < journal::IdentifiedVersion) {
            // file, offset, length; then the old and new bytes, past the record's identity
            const int identity =
                static_cast<unsigned char>(payload[22]) | static_cast<unsigned char>(payload[23]) << 8;
            payload = payload.first(16) + payload.mid(24 + identity);
        }
        if (at == contents.header.endAt)
            header.endAt = start + records.size();
        records += journal::record(type, payload, version);
        at += length + journal::RecordOverhead;
    }
    header.durable = start + records.size();
    const QByteArray rewritten = journal::headerPage(header) + records;
    writeAll(path, rewritten);
    const journal::Contents again = journal::parse(rewritten);
    if (again.header.version != version || !again.usable() || again.spans.size() != contents.spans.size())
        throw std::runtime_error("the rewritten journal does not read");
}

TEST(JournalPromises, AJournalOfThePreviousFormatIsRecoveredUndoneAndListed)
{
    // A run left by an earlier program version, interrupted or completed: this one reads its
    // journal, puts the tables back by the spans' offsets, and marks the journal in its own format,
    // which stays readable.
    struct Case {
        const char* name;
        int version;
        bool interrupted;
        QStringList arguments;
        JournalSummary::State after;
    };
    const std::vector<Case> cases{
        {"version 2, interrupted, recovered", 2, true, {"--recover"}, JournalSummary::State::RolledBack},
        {"version 2, completed, undone", 2, false, {"--undo"}, JournalSummary::State::Undone},
        {"version 3, interrupted, recovered", 3, true, {"--recover"}, JournalSummary::State::RolledBack},
        {"version 3, completed, undone", 3, false, {"--undo"}, JournalSummary::State::Undone},
        {"version 4, interrupted, recovered", 4, true, {"--recover"}, JournalSummary::State::RolledBack},
        {"version 4, completed, undone", 4, false, {"--undo"}, JournalSummary::State::Undone},
    };
    // Each folder stays to the end: one made where another was just deleted can get its identity
    // back under wine (the file index is the inode) and would see that folder's journals.
    std::list<Folder> folders;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder& folder = folders.emplace_back();
        const Files before = folder.files();
        ASSERT_EQ(runTool(runArguments(folder.path)).exitCode, 0);
        ASSERT_FALSE(folder.files() == before);
        QString path = newest(folder.path).path;
        if (c.interrupted)
            path = reopenAsInterrupted(path);
        rewriteAsVersion(path, c.version);

        const ToolResult history = runTool({"--db", folder.path, "--history"});
        EXPECT_THAT(history.out.toStdString(), HasSubstr(c.interrupted ? "interrotta" : "completata"));

        const ToolResult done = runTool(QStringList{"--db", folder.path} << c.arguments);
        EXPECT_EQ(done.exitCode, 0) << done.err.toStdString();
        EXPECT_TRUE(folder.files() == before);
        const std::vector<JournalSummary> journals = journalsOf(folder.path);
        ASSERT_FALSE(journals.empty());
        EXPECT_EQ(journals.front().state, c.after);
        const journal::Contents old = journal::parse(readAll(journals.front().path));
        EXPECT_TRUE(old.usable()) << old.damage.toStdString();
        EXPECT_EQ(old.header.version, c.version);
        if (!c.interrupted) {
            ASSERT_EQ(journals.size(), 2u); // the undo's own journal, in the present version
            EXPECT_EQ(journal::parse(readAll(journals.back().path)).header.version, journal::FormatVersion);
        }
        // Nothing left to recover or undo.
        EXPECT_EQ(runTool({"--db", folder.path, "--undo"}).exitCode, 1);
    }
}

TEST(JournalPromises, AFolderIsTheSameFolderUnderEverySpelling)
{
    // Through a symbolic link: the interrupted run is seen through the real path, no second run
    // goes on top, and recovery through either spelling puts everything back. (Not on Windows,
    // where QFile::link makes a shortcut, which is no spelling of a folder.)
#ifndef Q_OS_WIN
    {
        Folder folder;
        const Files before = folder.files();
        QTemporaryDir links;
        const QString link = links.filePath(QStringLiteral("collegamento"));
        ASSERT_TRUE(QFile::link(folder.path, link));
        interruptedRun(link);
        const Files interrupted = folder.files();

        // A preview writes nothing, not even a recovery: it is refused.
        const ToolResult preview = runTool(runArguments(folder.path) << "--dry-run");
        EXPECT_EQ(preview.exitCode, 1);
        EXPECT_THAT(preview.err.toStdString(), HasSubstr("--recover"));
        EXPECT_TRUE(folder.files() == interrupted);

        // A run first rolls the interrupted one back, whatever spelling either used; undoing it
        // then gives the tables as they were before both.
        const ToolResult second = runTool(runArguments(folder.path, "21", "22"));
        EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
        EXPECT_THAT(second.err.toStdString(), HasSubstr("si era interrotta: è stata annullata"));
        const ToolResult undo = runTool({"--db", link, "--undo"});
        EXPECT_EQ(undo.exitCode, 0) << undo.err.toStdString();
        EXPECT_TRUE(folder.files() == before);
    }
#endif
    // Moved, and a table's name in another letter case: still found, by identity.
    {
        Folder folder;
        const Files before = folder.files();
        interruptedRun(folder.path);
        QTemporaryDir elsewhere;
        const QString moved = elsewhere.filePath(QStringLiteral("spostata"));
        ASSERT_TRUE(QDir().rename(folder.path, moved));
        ASSERT_TRUE(QFile::rename(moved + QStringLiteral("/mgart.DB"), moved + QStringLiteral("/MGART.DB")));

        const ToolResult recover = runTool({"--db", moved, "--recover"});
        EXPECT_EQ(recover.exitCode, 0) << recover.err.toStdString();
        for (const auto& [name, bytes] : before) {
            const QString now = name == QLatin1String("mgart.DB") ? QStringLiteral("MGART.DB") : name;
            EXPECT_TRUE(readAll(moved + u'/' + now) == bytes) << name.toStdString();
        }
        ASSERT_TRUE(QDir().rename(moved, folder.path)); // for the temporary folder's own clean-up
    }
    // A table that is gone: the refusal says which file and where it looked, and the way out.
    {
        Folder folder;
        interruptedRun(folder.path);
        ASSERT_TRUE(QFile::remove(folder.db.path(QStringLiteral("CGAna.DB"))));
        const ToolResult recover = runTool({"--db", folder.path, "--recover"});
        EXPECT_EQ(recover.exitCode, 1);
        EXPECT_THAT(recover.err.toStdString(), HasSubstr("CGAna.DB"));
        EXPECT_THAT(recover.err.toStdString(),
                    HasSubstr(QDir::toNativeSeparators(folder.path).toStdString()));
        EXPECT_THAT(recover.err.toStdString(),
                    HasSubstr("--archivia " + newest(folder.path).id.toStdString()));
    }
}

TEST(JournalPromises, AJournalHeldByAnyProgramIsStillAnInterruptedRun)
{
    Folder folder;
    interruptedRun(folder.path);
    const Files interrupted = folder.files();
    storetest::OtherProcessLock held(newest(folder.path).path, F_WRLCK, 0, 0, true);
    ASSERT_TRUE(held.holding());

    const ToolResult preview = runTool(runArguments(folder.path, "21", "22") << "--dry-run");
    EXPECT_EQ(preview.exitCode, 1);
    EXPECT_THAT(preview.err.toStdString(), HasSubstr("si è interrotta"));
    EXPECT_THAT(preview.err.toStdString(), ::testing::Not(HasSubstr("in corso")));
    EXPECT_TRUE(folder.files() == interrupted);
    const ToolResult recover = runTool({"--db", folder.path, "--recover"});
    EXPECT_EQ(recover.exitCode, 0) << recover.err.toStdString();
    EXPECT_THAT(recover.out.toStdString(), HasSubstr("è stata annullata"));
}

TEST(JournalPromises, AFileOfTheJournalFolderThatIsNoRegularFileIsNamedAndNeverWaitedOn)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "a FIFO is made the POSIX way";
#else
    // A FIFO under a journal's name: opened the usual way it would wait for a writer, with every
    // command and the window behind it.
    Folder folder;
    ASSERT_EQ(runTool(runArguments(folder.path)).exitCode, 0);
    const Files afterFirst = folder.files();
    const QString fifo = journalFolder() + QStringLiteral("/20260101-000000-000-1-0.open");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    const ToolResult history = runTool({"--db", folder.path, "--history"});
    EXPECT_EQ(history.exitCode, 0) << history.err.toStdString();
    EXPECT_THAT(history.out.toStdString(), HasSubstr("completata"));
    EXPECT_THAT(history.out.toStdString(),
                HasSubstr("non è un giornale delle modifiche  [file estraneo, ignorato: il file \"" +
                          fifo.toStdString() + "\" non è un file regolare: è una pipe con nome (FIFO)]"));
    const ToolResult second = runTool(runArguments(folder.path, "21", "22"));
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_FALSE(folder.files() == afterFirst);
    const ToolResult undo = runTool({"--db", folder.path, "--undo"});
    EXPECT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    EXPECT_TRUE(folder.files() == afterFirst);
    const ToolResult recover = runTool({"--db", folder.path, "--recover"});
    EXPECT_EQ(recover.exitCode, 0) << recover.err.toStdString();
    EXPECT_THAT(recover.out.toStdString(), HasSubstr("Nessuna elaborazione interrotta"));
    EXPECT_TRUE(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
#endif
}

TEST(JournalPromises, AJournalAnotherProgramKeepsToItselfIsInUseNotDamaged)
{
    Folder folder;
    const Files before = folder.files();
    interruptedRun(folder.path);
    const Files interrupted = folder.files();
    const QString path = newest(folder.path).path;
    {
        HelperProcess other(HelperProcess::HoldAlone, {path});
        if (other.readyLine() != QLatin1String("1"))
            GTEST_SKIP() << "no other program can keep a file to itself here (no leases)";

        const ToolResult recover = runTool({"--db", folder.path, "--recover"});
        EXPECT_EQ(recover.exitCode, 1);
        EXPECT_THAT(recover.err.toStdString(),
                    HasSubstr(QStringLiteral("\"%1\" è in uso da un altro programma: riprovare")
                                  .arg(QDir::toNativeSeparators(path))
                                  .toStdString()));
        EXPECT_THAT(recover.err.toStdString(), ::testing::Not(HasSubstr("danneggiato")));
        EXPECT_THAT(recover.err.toStdString(), ::testing::Not(HasSubstr("--archivia")));
        const ToolResult history = runTool({"--db", folder.path, "--history"});
        EXPECT_THAT(history.out.toStdString(), HasSubstr("giornale in uso da un altro programma: riprovare"));
        EXPECT_EQ(runTool(runArguments(folder.path, "21", "22")).exitCode, 1);
        EXPECT_TRUE(folder.files() == interrupted);
    }
    const ToolResult recover = runTool({"--db", folder.path, "--recover"});
    EXPECT_EQ(recover.exitCode, 0) << recover.err.toStdString();
    EXPECT_THAT(recover.out.toStdString(), HasSubstr("è stata annullata"));
    EXPECT_TRUE(folder.files() == before);
}

TEST(JournalPromises, AJournalThatCanStillBeRecoveredOrUndoneIsSetAsideOnlyWhenConfirmed)
{
    struct Case {
        const char* name;
        std::function<void(const QString& folder)> make; // leaves the journal to set aside newest
        const char* refusal;                             // empty: set aside without --conferma
    };
    const Case cases[] = {
        {"an interrupted run", [](const QString& folder) { interruptedRun(folder); },
         "ripristinare (--recover)"},
        {"a completed run",
         [](const QString& folder) { ASSERT_EQ(runTool(runArguments(folder)).exitCode, 0); },
         "annullare (--undo)"},
        {"a run undone",
         [](const QString& folder) {
             ASSERT_EQ(runTool(runArguments(folder)).exitCode, 0);
             ASSERT_EQ(runTool({"--db", folder, "--undo"}).exitCode, 0);
         },
         ""},
    };
    std::list<Folder> folders;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder& folder = folders.emplace_back();
        c.make(folder.path);
        const JournalSummary journal = journalsOf(folder.path).front();
        const Files tables = folder.files();
        const QString archived = journalArchiveFolder() + u'/' + QFileInfo(journal.path).fileName();
        const QStringList archive{"--db", folder.path, "--archivia", journal.id};
        if (*c.refusal) {
            const ToolResult refused = runTool(archive);
            EXPECT_EQ(refused.exitCode, 1);
            EXPECT_THAT(refused.err.toStdString(), HasSubstr(c.refusal));
            EXPECT_THAT(refused.err.toStdString(),
                        HasSubstr("--archivia " + journal.id.toStdString() + " --conferma"));
            EXPECT_TRUE(QFileInfo::exists(journal.path));
            EXPECT_FALSE(QFileInfo::exists(archived));
        }
        const ToolResult done = runTool(*c.refusal ? archive + QStringList{"--conferma"} : archive);
        EXPECT_EQ(done.exitCode, 0) << done.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(journal.path));
        EXPECT_TRUE(QFileInfo::exists(archived));
        EXPECT_TRUE(folder.files() == tables);
    }
}

TEST(JournalPromises, AnInterruptedUndoIsFinishedAndToldAsAnUndo)
{
    Folder folder;
    const Files before = folder.files();
    ASSERT_EQ(runTool(runArguments(folder.path)).exitCode, 0);
    const Files after = folder.files();
    const JournalSummary run = newest(folder.path);
    const QByteArray runJournal = readAll(run.path);

    // The undo killed half-way: its journal whole but not ended, the run not yet marked undone,
    // some tables back as before, the others still as after the run.
    ASSERT_EQ(runTool({"--db", folder.path, "--undo"}).exitCode, 0);
    const QString undoJournal = newest(folder.path).path;
    reopenAsInterrupted(undoJournal);
    writeAll(run.path, runJournal);
    writeAll(folder.db.path(QStringLiteral("MGLis.DB")), after.at(QStringLiteral("MGLis.DB")));

    const ToolResult refused = runTool({"--db", folder.path, "--history"});
    EXPECT_THAT(refused.out.toStdString(), HasSubstr("completata"));
    const ToolResult recover = runTool({"--db", folder.path, "--recover"});
    EXPECT_EQ(recover.exitCode, 0) << recover.err.toStdString();
    EXPECT_THAT(recover.out.toStdString(), HasSubstr("L'annullamento dell'elaborazione"));
    EXPECT_THAT(recover.out.toStdString(), HasSubstr("portato a termine"));
    EXPECT_TRUE(folder.files() == before);
    EXPECT_EQ(newest(folder.path).state, JournalSummary::State::Completed); // the undo's journal
    EXPECT_EQ(journalsOf(folder.path).front().state, JournalSummary::State::Undone);
    const ToolResult again = runTool({"--db", folder.path, "--undo"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_THAT(again.err.toStdString(), HasSubstr("Nessuna elaborazione da annullare"));
}

TEST(JournalPromises, OneUndoUndoesOneRunEvenWhenItFirstHadToRecoverAnother)
{
    Folder folder;
    ASSERT_EQ(runTool(runArguments(folder.path)).exitCode, 0);
    const Files afterFirst = folder.files();
    const ToolResult second = runTool(runArguments(folder.path, "22", "21"));
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    ASSERT_FALSE(folder.files() == afterFirst);
    reopenAsInterrupted(newest(folder.path).path);

    const ToolResult undo = runTool({"--db", folder.path, "--undo"});
    EXPECT_EQ(undo.exitCode, 1);
    EXPECT_THAT(undo.err.toStdString(), HasSubstr("si era interrotta"));
    EXPECT_THAT(undo.err.toStdString(), HasSubstr("l'annullamento richiesto non è stato eseguito"));
    EXPECT_TRUE(folder.files() == afterFirst);
    EXPECT_EQ(journalsOf(folder.path).front().state, JournalSummary::State::Completed);
}

#ifndef Q_OS_WIN // the stand-in disk knows files by device and inode
// The files of the journal folder by name (the archive folder left out).
Files journalFiles()
{
    Files files;
    const QDir folder(journalFolder());
    for (const QString& name : folder.entryList(QDir::Files))
        files[name] = readAll(folder.filePath(name));
    return files;
}

void putBackJournalFiles(const Files& files)
{
    const QDir folder(journalFolder());
    for (const QString& name : folder.entryList(QDir::Files))
        QFile::remove(folder.filePath(name));
    for (const auto& [name, bytes] : files)
        writeAll(folder.filePath(name), bytes);
}

// A recovery that gave the tables what it wanted and then could not mark its journals so (the disk
// full at one of their records, or at every write from there on): it says so, the journals say the
// run was rolled back or the undo finished all the same, and the next command neither writes nor
// tells of a recovery.
TEST(JournalPromises, ARecoveryThatCouldNotMarkItsJournalSaysSoAndIsNotMadeAgain)
{
    struct Case {
        const char* what;
        bool undo;       // an interrupted undo, else an interrupted run
        long fromTheEnd; // the write refused, counted from the recovery's last
        long every;      // refused again every so many writes after it
        const char* says;
    };
    // A recovery's last writes: each journal's record, then its header (for an undo, its own
    // journal's End, then its run's Undone mark).
    const std::vector<Case> cases{
        {"a run: the record refused, the header rewritten in place", false, 2, 0, "è stata annullata"},
        {"a run: every write refused from the record on", false, 2, 1, "è stata annullata"},
        {"an undo: every write refused from its End record on", true, 4, 1, "portato a termine"},
        {"an undo: its run's mark refused", true, 2, 0, "portato a termine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OwnDataHome home;
        Folder folder;
        const Files before = folder.files();
        if (c.undo) {
            // The undo killed half-way: its journal whole but not ended, its run not marked undone.
            ASSERT_EQ(runTool(runArguments(folder.path)).exitCode, 0);
            const Files after = folder.files();
            const JournalSummary run = newest(folder.path);
            const QByteArray runJournal = readAll(run.path);
            ASSERT_EQ(runTool({"--db", folder.path, "--undo"}).exitCode, 0);
            reopenAsInterrupted(newest(folder.path).path);
            writeAll(run.path, runJournal);
            writeAll(folder.db.path(QStringLiteral("MGLis.DB")), after.at(QStringLiteral("MGLis.DB")));
        } else {
            interruptedRun(folder.path);
        }
        const Files interrupted = folder.files();
        const Files journals = journalFiles();

        // How many writes the recovery makes.
        FaultyDisk disk;
        const struct Installed {
            explicit Installed(FileIo& io) { setFileIo(&io); }
            ~Installed() { setFileIo(nullptr); }
        } installed(disk);
        disk.arm({}, 0);
        (void)recoverFolder(folder.path);
        const auto writes = std::count(disk.calls().begin(), disk.calls().end(), FaultyDisk::Write);
        disk.disarm();
        ASSERT_TRUE(folder.files() == before);
        ASSERT_GT(writes, c.fromTheEnd);
        putBackJournalFiles(journals);
        for (const auto& [name, bytes] : interrupted)
            writeAll(folder.path + u'/' + name, bytes);

        FaultyDisk::Plan plan;
        plan.fault = FaultyDisk::Fault::NoSpace;
        plan.calls = FaultyDisk::Write;
        plan.at = static_cast<long>(writes) - c.fromTheEnd + 1;
        plan.every = c.every;
        disk.arm(plan, 0);
        QStringList said;
        try {
            said = recoverFolder(folder.path);
        } catch (const Error& error) {
            ADD_FAILURE() << error.what();
        }
        EXPECT_TRUE(disk.triggered());
        disk.disarm();
        EXPECT_TRUE(folder.files() == before);
        EXPECT_THAT(said.join(u' ').toStdString(), HasSubstr(c.says));
        EXPECT_THAT(said.join(u' ').toStdString(), HasSubstr("non si è potuto aggiornare per intero"));
        EXPECT_TRUE(unfinishedWorkRefusal(folder.path).isEmpty());

        const ToolResult recover = runTool({"--db", folder.path, "--recover"});
        EXPECT_EQ(recover.exitCode, 0) << recover.err.toStdString();
        EXPECT_THAT((recover.out + recover.err).toStdString(), ::testing::Not(HasSubstr("si era interrott")));
        const ToolResult undo = runTool({"--db", folder.path, "--undo"});
        EXPECT_THAT(undo.err.toStdString(), HasSubstr("Nessuna elaborazione da annullare"));
        EXPECT_TRUE(folder.files() == before);
    }
}
#endif

TEST(JournalPromises, ADamagedJournalIsRefusedWithItsRecordAndTheWayOut)
{
    Folder folder;
    const Files before = folder.files();
    interruptedRun(folder.path);
    const Files interrupted = folder.files();
    const JournalSummary journal = newest(folder.path);
    QByteArray bytes = readAll(journal.path);
    const journal::Contents contents = journal::parse(bytes);
    ASSERT_GE(contents.spans.size(), 3u);
    bytes[static_cast<qsizetype>(contents.spans[1].oldAt)] ^= 0x20;
    writeAll(journal.path, bytes);

    const ToolResult recover = runTool({"--db", folder.path, "--recover"});
    EXPECT_EQ(recover.exitCode, 1);
    EXPECT_THAT(recover.err.toStdString(), HasSubstr("danneggiato"));
    EXPECT_THAT(recover.err.toStdString(), HasSubstr("record n."));
    EXPECT_THAT(recover.err.toStdString(), HasSubstr(QDir::toNativeSeparators(journal.path).toStdString()));
    EXPECT_TRUE(folder.files() == interrupted);
    EXPECT_TRUE(readAll(journal.path) == bytes);
    EXPECT_EQ(runTool(runArguments(folder.path, "21", "22")).exitCode, 1);
    EXPECT_EQ(runTool({"--db", folder.path, "--undo"}).exitCode, 1);

    // Set aside by its whole id only; then the folder is free again.
    EXPECT_EQ(runTool({"--db", folder.path, "--archivia", journal.id.left(10)}).exitCode, 1);
    const ToolResult archived = runTool({"--db", folder.path, "--archivia", journal.id});
    EXPECT_EQ(archived.exitCode, 0) << archived.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(journalArchiveFolder() + u'/' + QFileInfo(journal.path).fileName()));
    EXPECT_TRUE(folder.files() == interrupted);
    EXPECT_EQ(runTool(runArguments(folder.path, "21", "22")).exitCode, 0);
    (void)before;
}

TEST(JournalPromises, ARelativeFolderBeyondThePathLimitIsRefusedBeforeAnythingIsWritten)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "the limit tried is Linux's PATH_MAX; Windows refuses such folders before a run";
#endif
    // The tables in a folder whose absolute path is longer than PATH_MAX (4096), reached by a
    // relative path from a folder near it: the tables cannot be held by their absolute paths,
    // which a recovery would need, so the run is refused before anything is written.
    Folder folder;
    const Files before = folder.files();
    QTemporaryDir root;
    const QString step = QString(200, u'd');
    const QString parent = root.path() + u'/' + QStringList(11, step).join(u'/');
    ASSERT_TRUE(QDir().mkpath(parent));
    // Below the parent by a relative path, made step by step: the system refuses whole absolute
    // paths that long.
    struct BackHome {
        QString cwd = QDir::currentPath();
        ~BackHome() { QDir::setCurrent(cwd); }
    } const backHome;
    ASSERT_TRUE(QDir::setCurrent(parent));
    QString relative;
    for (int i = 0; i < 11; ++i) {
        relative += (relative.isEmpty() ? QString() : QStringLiteral("/")) + step;
        ASSERT_TRUE(QDir().mkdir(relative));
    }
    struct RemovedFromHere {
        QString first;
        // While still in the parent; rm walks the tree by relative names, where Qt's absolute
        // paths would be too long.
        ~RemovedFromHere() { QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), first}); }
    } const removed{step};
    relative += QStringLiteral("/tabelle");
    ASSERT_TRUE(QDir().mkdir(relative));
    ASSERT_GT(parent.size() + relative.size(), 4096);
    for (const auto& [name, bytes] : before)
        writeAll(relative + u'/' + name, bytes);

    const ToolResult run = runTool(runArguments(relative)); // started in the current folder
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.err.toStdString(), HasSubstr("mgart.DB"));
    for (const auto& [name, bytes] : before)
        EXPECT_TRUE(readAll(relative + u'/' + name) == bytes) << name.toStdString();
    EXPECT_TRUE(journalsOf(relative).empty());
    const ToolResult recover = runTool({"--db", relative, "--recover"});
    EXPECT_EQ(recover.exitCode, 0) << recover.err.toStdString();
}

TEST(JournalPromises, TablesInAFolderPastTheOldPathLimitAreRunUndoneAndRecovered)
{
    // More than the 260 characters Windows programs were long held to: the tables, their hold
    // and the journal must all reach it (on Windows by extended-length paths).
    Folder folder;
    const Files before = folder.files();
    QTemporaryDir root;
    const QString deep =
        root.path() + u'/' + QStringList(3, QString(120, u'c')).join(u'/') + QStringLiteral("/tabelle");
    ASSERT_GT(deep.size(), 300);
    ASSERT_TRUE(QDir().mkpath(deep));
    for (const auto& [name, bytes] : before)
        writeAll(deep + u'/' + name, bytes);

    const ToolResult run = runTool(runArguments(deep));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    bool changed = false;
    for (const auto& [name, bytes] : before)
        changed = changed || readAll(deep + u'/' + name) != bytes;
    EXPECT_TRUE(changed);
    const ToolResult undo = runTool({"--db", deep, "--undo"});
    ASSERT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    for (const auto& [name, bytes] : before)
        EXPECT_TRUE(readAll(deep + u'/' + name) == bytes) << name.toStdString();

    // A run that died there is found and put back by the next start.
    ASSERT_EQ(runTool(runArguments(deep)).exitCode, 0);
    reopenAsInterrupted(newest(deep).path);
    const ToolResult recover = runTool({"--db", deep, "--recover"});
    EXPECT_EQ(recover.exitCode, 0) << recover.err.toStdString();
    for (const auto& [name, bytes] : before)
        EXPECT_TRUE(readAll(deep + u'/' + name) == bytes) << name.toStdString();
}

// The journal at path with its Begin and File records rewritten by edit (type, object), as its
// writer would have written them; every other record as it was.
void rewriteJsonRecords(const QString& path,
                        const std::function<void(journal::RecordType, QJsonObject&)>& edit)
{
    const QByteArray bytes = readAll(path);
    const journal::Contents contents = journal::parse(bytes);
    if (!contents.usable())
        throw std::runtime_error("not a usable journal");
    journal::Header header = contents.header;
    const qsizetype start = journal::recordsStart(header.version);
    QByteArray records;
    for (qsizetype at = start; at < contents.readBytes;) {
        qsizetype length = 0;
        for (int i = 3; i >= 0; --i)
            length = (length << 8) | static_cast<unsigned char>(bytes[at + i]);
        const auto type = static_cast<journal::RecordType>(bytes[at + 4]);
        if (at == contents.header.endAt)
            header.endAt = start + records.size();
        if (type == journal::RecordType::Begin || type == journal::RecordType::File) {
            QJsonObject object = QJsonDocument::fromJson(bytes.mid(at + 8, length)).object();
            edit(type, object);
            records += journal::jsonRecord(type, object, header.version);
        } else {
            records += bytes.mid(at, length + journal::RecordOverhead);
        }
        at += length + journal::RecordOverhead;
    }
    header.durable = start + records.size();
    writeAll(path, journal::headerPage(header) + records);
}

// An identity as a file system without birth times gives it (ext2, FAT, Windows).
QJsonObject withoutBirth(FileIdentity identity)
{
    identity.birth = 0;
    return identity.toJson();
}

TEST(JournalPromises, AFolderWithADeletedOnesIdentityIsKnownByItsTablesWhereNoBirthTimeIsKept)
{
    // Company A's folder is deleted after a run, and the new folder of company B gets its identity
    // and its tables' (inode numbers reused, no birth time to tell them apart): A's run must not be
    // undone on B's tables. The same folder moved (its tables as the run left them) is still known.
    struct Case {
        const char* name;
        bool moved; // the new folder holds the run's tables, else another company's
    };
    for (const Case& c : {Case{"a new folder of other tables", false}, Case{"the folder moved", true}}) {
        SCOPED_TRACE(c.name);
        const OwnDataHome home;
        Folder a;
        const Files beforeRun = a.files();
        ASSERT_EQ(runTool(runArguments(a.path)).exitCode, 0);
        const Files afterRun = a.files();
        Folder b;
        if (c.moved) {
            for (const auto& [name, bytes] : afterRun)
                writeAll(b.path + u'/' + name, bytes);
        } else {
            // Another company's tables: the same layout, other codes, changed by a run of its own
            // kept elsewhere.
            QTemporaryDir elsewhere;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("XDG_DATA_HOME"), elsewhere.path());
            ASSERT_EQ(runTool(runArguments(b.path, "20", "21"), environment).exitCode, 0);
        }
        const Files beforeUndo = b.files();
        rewriteJsonRecords(newest(a.path).path, [&](journal::RecordType type, QJsonObject& object) {
            if (type == journal::RecordType::Begin) {
                object.insert(QStringLiteral("folderId"), withoutBirth(fileIdentity(b.path)));
            } else {
                const QString name = object.value(QStringLiteral("name")).toString();
                object.insert(QStringLiteral("fileId"), withoutBirth(fileIdentity(b.path + u'/' + name)));
            }
        });
        ASSERT_TRUE(a.db.dir.remove());

        const ToolResult history = runTool({"--db", b.path, "--history"});
        EXPECT_EQ(history.out.contains(QStringLiteral("completata")), c.moved) << history.out.toStdString();
        const ToolResult undo = runTool({"--db", b.path, "--undo"});
        if (c.moved) {
            EXPECT_EQ(undo.exitCode, 0) << undo.err.toStdString();
            EXPECT_TRUE(b.files() == beforeRun);
        } else {
            EXPECT_EQ(undo.exitCode, 1);
            EXPECT_TRUE(b.files() == beforeUndo);
        }
    }
}

} // namespace
} // namespace sostavo::test

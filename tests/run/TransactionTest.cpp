// A run as one transaction: every refusal before the first write, a journal that brings the tables
// back after a power cut at any write, and the undo of a finished run.
#include "RunDatabase.h"
#include "store/OtherProcessLock.h"
#include "store/StoreTestSupport.h"

#include "data/Alias.h"
#include "data/Errors.h"
#include "data/journal/JournalCatalogue.h"
#include "data/journal/JournalFormat.h"
#include "data/platform/FileIo.h"
#include "data/store/ParadoxTable.h"
#include "fixture/FixtureWriter.h"
#include "run/KeptRuns.h"
#include "run/RunControl.h"
#include "run/RunHistory.h"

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

// Articles A000, A001 and so on: every third one, from A002, is under 21, which makes 13 of 40,
// and the rest are under 20. Each has two list rows, L1 and L2, and a customer; customers C000,
// C004, C008 and so on are under 21. For A004 the net price is 10 + 4 * 1.37 = 15.48. The values
// follow from the number of articles alone, so two databases filled alike can be compared byte for
// byte.
void fill(RunDatabase& db, int articles = 40)
{
    for (int i = 0; i < articles; ++i) {
        // Three digits keep the codes in number order when sorted as text, so articles[3] is A003
        // in a test below. The named byte array keeps the text alive for the calls that take its
        // pointer.
        const QByteArray code = QStringLiteral("A%1").arg(i, 3, 10, QLatin1Char('0')).toLatin1();
        const double net = 10 + i * 1.37;
        db.addArticle(code.constData(), txt(i % 3 == 2 ? "21" : "20"), num(net), num(net * 1.2));
        db.addListRow(code.constData(), "L1", num(20), num(net * 0.9), num(net * 1.08));
        db.addListRow(code.constData(), "L2", num(20), num(net * 0.8), num(net * 0.96));
        db.addCustomer(QStringLiteral("C%1").arg(i, 3, 10, QLatin1Char('0')).toLatin1().constData(),
                       txt(i % 4 == 0 ? "21" : "20"));
    }
    db.addInvoicing("D1", txt("20"), txt("21"));
    db.addStamp(txt("20"), txt("20"));
}

void tickEverything(RunDatabase& db, const QString& newCode = QStringLiteral("22"))
{
    db.typeCodes(QStringLiteral("20"), newCode);
    db.tickArticles(true);
    db.tickPriceLists(true);
    db.tickCustomers();
    db.chooseSeparation();
    db.setDecimals(QStringLiteral("2"));
}

// Every file of the folder, whatever it holds (a refusal may concern a table that is missing).
std::map<QString, QByteArray> folderFiles(const RunDatabase& db)
{
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(db.dir.path()).entryList(QDir::Files)) {
        QFile file(db.path(name));
        // A file that cannot be opened still gets an entry, so it counts as unchanged if it is
        // there and unreadable both times. Folders are not listed: the case that puts a folder in
        // a table's place has no entry for it.
        files[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    }
    return files;
}

// One obstacle to a run, set up at up to three moments: on the specs, on the written files, or as
// a guard held during the try. table and says are texts the error has to hold.
struct LateRefusal {
    const char* what;
    std::function<void(RunDatabase&)> beforeWrite;             // on the specs
    std::function<void(RunDatabase&)> afterWrite;              // on the files
    std::function<std::shared_ptr<void>(RunDatabase&)> during; // held while the run is tried
    const char* newCode;
    const char* table;
    const char* says;
};

// Customers come last in a run and articles first, so an obstacle on the customers' table would be
// met late by a run that checked each table as it reached it, with the articles already changed.
// Each case therefore tries a preview and a real run, and the folder has to stay as it was with no
// journal kept for it.
TEST(Transaction, EveryRefusalComesBeforeTheFirstWriteWhicheverTableItConcerns)
{
    const auto nothing = [](RunDatabase&) {};
    const auto noGuard = [](RunDatabase&) { return std::shared_ptr<void>(); };
    const std::vector<LateRefusal> cases{
        {"customers' table missing", nothing,
         [](RunDatabase& db) { QFile::remove(db.path(fixture::CganaFile)); }, noGuard, "22", "CGAna.DB",
         "non esiste"},
        {"customers' table replaced by a folder", nothing,
         [](RunDatabase& db) {
             QFile::remove(db.path(fixture::CganaFile));
             ASSERT_TRUE(QDir().mkdir(db.path(fixture::CganaFile)));
         },
         noGuard, "22", "CGAna.DB", "non è un file regolare: è una cartella"},
        {"price lists damaged", nothing,
         [](RunDatabase& db) {
             QFile file(db.path(fixture::MglisFile));
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.resize(300);
         },
         noGuard, "22", "MGLis.DB", ""},
        {"customers' table read-only", nothing,
         [](RunDatabase& db) {
             // Every file is first made writable for all users, so that under the guard below the
             // customers' table is the one without write access.
             for (const auto& [name, bytes] : folderFiles(db))
                 QFile::setPermissions(db.path(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                          QFileDevice::ReadOther | QFileDevice::WriteOther);
             storetest::makeReadOnly(db.path(fixture::CganaFile));
         },
         [](RunDatabase& db) { return std::make_shared<storetest::WithoutWriteRights>(db.dir.path()); }, "22",
         "CGAna.DB", "accesso in scrittura negato"},
        {"customers' table held by another program", nothing, nothing,
         [](RunDatabase& db) {
             // The shared_ptr<void> still destroys the lock as what it is, so the table is let go
             // when the guard ends. EXPECT is used because ASSERT cannot stand in a function that
             // returns a value.
             auto other = std::make_shared<storetest::OtherProcessLock>(db.path(fixture::CganaFile));
             EXPECT_TRUE(other->holding());
             return other;
         },
         "22", "CGAna.DB", "in uso da un altro programma"},
        {"customers' code covered by an index", nothing,
         [](RunDatabase& db) {
             writeSecondaryIndex(db.dir.path(), QStringLiteral("CGAna.X03"), db.cgana,
                                 QStringLiteral("Esenzioneiva"));
         },
         noGuard, "22", "CGAna.DB", "Esenzioneiva"},
        {"new code not in the customers' code page",
         [](RunDatabase& db) {
             db.addCode("€1", "Codice con l'euro", num(22));
             db.cgana.codePage = 850;
             db.cgana.sortOrder = QStringLiteral("ascii");
         },
         nothing, noGuard, "€1", "CGAna.DB", "non esiste nella codifica"},
    };
    for (const LateRefusal& c : cases) {
        SCOPED_TRACE(c.what);
        RunDatabase db;
        fill(db);
        // The order matters: specs are changed before the files are made from them, files are
        // damaged after, and the snapshot is taken last.
        c.beforeWrite(db);
        db.write();
        c.afterWrite(db);
        if (storetest::readOnlyIsIgnored(db.path(fixture::CganaFile)))
            continue; // the read-only attribute does not stop this user (wine as root)
        const auto before = folderFiles(db);
        tickEverything(db, QString::fromUtf8(c.newCode));
        // A preview makes the same checks and is refused the same way.
        for (const bool preview : {true, false}) {
            SCOPED_TRACE(preview ? "preview" : "run");
            {
                // Made anew for the preview and for the run, and gone before the folder is read
                // again, so a held lock or missing rights cannot disturb the comparison.
                const std::shared_ptr<void> guard = c.during(db);
                try {
                    RunMode mode;
                    mode.preview = preview;
                    runReplacement(*db.dm, db.view, nullptr, mode);
                    ADD_FAILURE() << "the run went on";
                } catch (const StoreError& error) {
                    EXPECT_THAT(error.what(), HasSubstr(c.table));
                    EXPECT_THAT(error.what(), HasSubstr(c.says));
                    EXPECT_THAT(error.what(), ::testing::Not(HasSubstr("la tabella non è stata modificata")));
                }
            }
            EXPECT_EQ(folderFiles(db), before);
            for (const JournalSummary& journal : journalsOf(db.dir.path()))
                ADD_FAILURE() << "journal " << journal.path.toStdString() << " " << int(journal.state) << " "
                              << journal.damage.toStdString() << " " << journal.folder.toStdString();
        }
    }
}

// One database goes through a single undo, two runs undone in reverse order, and an undo that is
// refused. undoLastRun answers undone = false when no run is left to undo, and throws StoreError
// when undoing would overwrite a later change.
TEST(Transaction, UndoPutsEveryByteBackAndIsRefusedOnceARecordOfTheRunChanged)
{
    RunDatabase db;
    fill(db);
    db.write();
    const auto before = db.allFileBytes();
    tickEverything(db);
    db.run();
    const auto after = db.allFileBytes();
    ASSERT_NE(after, before);
    const QString folder = db.dir.path();

    std::vector<JournalSummary> journals = journalsOf(folder);
    ASSERT_EQ(journals.size(), 1u);
    EXPECT_EQ(journals[0].state, JournalSummary::State::Completed);
    EXPECT_TRUE(undoLastRun(folder).undone);
    EXPECT_EQ(db.allFileBytes(), before);
    journals = journalsOf(folder);
    EXPECT_EQ(journals.front().state, JournalSummary::State::Undone);
    EXPECT_FALSE(undoLastRun(folder).undone);

    // Two runs, two undos: each goes back one run.
    db.run();
    const auto afterFirst = db.allFileBytes();
    // The second run starts from what the first one wrote, 22, and turns it into 21. Its undo has
    // to bring back 22 and leave the first run's journal ready for the next undo.
    db.typeCodes(QStringLiteral("22"), QStringLiteral("21"));
    db.run();
    ASSERT_NE(db.allFileBytes(), afterFirst);
    EXPECT_TRUE(undoLastRun(folder).undone);
    EXPECT_EQ(db.allFileBytes(), afterFirst);
    EXPECT_TRUE(undoLastRun(folder).undone);
    EXPECT_EQ(db.allFileBytes(), before);
    EXPECT_FALSE(undoLastRun(folder).undone);
    db.typeCodes(QStringLiteral("20"), QStringLiteral("22"));

    // Run again, then let someone change the price of an article the run changed: the undo would
    // put back a price over that change, so it refuses and names the article and the field.
    db.run();
    ASSERT_EQ(db.allFileBytes(), after);
    // Changes one field as another program would, through a table of its own that is closed when
    // the lambda returns, before the undo opens the files. The record has to be found and put in
    // edit before the field is written, and Post stores it.
    const auto edit = [&](const char* article, const char* field, FieldValue value) {
        ParadoxTable mgart(QStringLiteral("Vusk"), fixture::MgartFile, QStringLiteral("Codice"));
        mgart.SetActive(true);
        ASSERT_TRUE(mgart.FindKey(txt(article)));
        mgart.Edit();
        mgart.WriteField(QString::fromLatin1(field), value);
        mgart.Post();
    };
    edit("A004", "Prezzoivato", num(1.5));
    const auto changedLater = db.allFileBytes();
    try {
        undoLastRun(folder);
        ADD_FAILURE() << "the undo wrote over a later change";
    } catch (const StoreError& error) {
        EXPECT_THAT(error.what(), HasSubstr("mgart.DB"));
        EXPECT_THAT(error.what(), HasSubstr("Codice = \"A004\""));
        EXPECT_THAT(error.what(), HasSubstr("\"Prezzoivato\""));
        EXPECT_THAT(error.what(), HasSubstr("modificato dopo l'elaborazione"));
        EXPECT_THAT(error.what(), HasSubstr("--archivia"));
    }
    EXPECT_EQ(db.allFileBytes(), changedLater);
}

// An undo works field by field. With prices computed from the net one, the run leaves
// Prezzounitario as it is, so a net price edited later is no conflict: it stays, and a message
// names the record. The second half puts old copies of the files back by hand, which the undo has
// to accept as already done.
TEST(Transaction, UndoKeepsFieldsTheRunDidNotChangeAndCountsABackupRestoredAsUndone)
{
    RunDatabase db;
    fill(db);
    db.write();
    const auto before = db.allFileBytes();
    db.typeCodes(QStringLiteral("20"), QStringLiteral("22"));
    db.tickArticles(true);
    db.chooseFromNet();
    db.setDecimals(QStringLiteral("2"));
    db.run();
    const QString folder = db.dir.path();

    // Another field of a record the run changed, edited since: kept, and the message says so.
    {
        ParadoxTable mgart(QStringLiteral("Vusk"), fixture::MgartFile, QStringLiteral("Codice"));
        mgart.SetActive(true);
        ASSERT_TRUE(mgart.FindKey(txt("A003")));
        mgart.Edit();
        mgart.WriteField(QStringLiteral("Prezzounitario"), num(99.5));
        mgart.Post();
    }
    const UndoResult undone = undoLastRun(folder);
    ASSERT_TRUE(undone.undone);
    EXPECT_THAT(undone.messages.join(u' ').toStdString(), HasSubstr("Codice = \"A003\""));
    EXPECT_THAT(undone.messages.join(u' ').toStdString(), HasSubstr("lasciati come sono"));
    const std::vector<Row> articles = db.read(fixture::MgartFile, QStringLiteral("Codice"));
    EXPECT_EQ(articles[3].at(QStringLiteral("Prezzounitario")), num(99.5));
    EXPECT_EQ(articles[3].at(QStringLiteral("CodiceIva")), txt("20"));

    // A folder put back from a copy: already as before, the run marked undone, later undos free.
    db.run();
    const auto ranAgain = db.allFileBytes();
    ASSERT_NE(ranAgain, before);
    for (const auto& [name, bytes] : before) {
        QFile file(db.path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // Closes the program's own tables, opened on the contents the copy has replaced, before the
    // undo reads the folder.
    db.dm.reset();
    const UndoResult fromBackup = undoLastRun(folder);
    EXPECT_TRUE(fromBackup.undone);
    EXPECT_THAT(fromBackup.messages.join(u' ').toStdString(), HasSubstr("erano già com'erano prima"));
    EXPECT_EQ(db.allFileBytes(), before);
    EXPECT_EQ(journalsOf(folder).back().state, JournalSummary::State::Undone);
}

TEST(Transaction, TheJournalsOfAFolderArePrunedToTheNewestTenRunsAndARunThatChangedNothingKeepsNone)
{
    RunDatabase db;
    fill(db, 3);
    db.write();
    tickEverything(db);
    const auto runsKept = [&] {
        const std::vector<JournalSummary> journals = journalsOf(db.dir.path());
        for (const JournalSummary& journal : journals)
            EXPECT_FALSE(journal.blocksNewWork());
        return std::count_if(journals.begin(), journals.end(),
                             [](const JournalSummary& journal) { return journal.kind == "run"; });
    };
    // Even runs go from 20 to 22 and odd ones back, so each of the twelve finds records to change
    // and keeps a journal; the oldest two have to go.
    for (int run = 0; run < 12; ++run) {
        db.typeCodes(run % 2 ? QStringLiteral("22") : QStringLiteral("20"),
                     run % 2 ? QStringLiteral("20") : QStringLiteral("22"));
        db.run();
    }
    EXPECT_EQ(runsKept(), 10);
    // An undo's journal takes no run's place.
    EXPECT_TRUE(undoLastRun(db.dir.path()).undone);
    // The last codes typed, in run 11, are 22 to 20, and the undo has just put the tables back to
    // 22, so this run has records to change again.
    db.run();
    EXPECT_EQ(runsKept(), 10);

    // Old code = new code: not a byte changes, no journal is kept.
    db.typeCodes(QStringLiteral("22"), QStringLiteral("22"));
    const auto count = journalsOf(db.dir.path()).size();
    db.run();
    EXPECT_EQ(journalsOf(db.dir.path()).size(), count);
}

// A disk that takes the first `allowed` writes and then nothing: the write after them goes in
// part, up to a sector boundary (a sector is written whole or not at all), every later write and
// flush fails.
class PowerCut final : public FileIo
{
  public:
    // A negative number sets no limit: the disk then just counts, which is how the tests learn the
    // total number of writes of a run.
    explicit PowerCut(long allowed) : m_allowed(allowed) {}
    long writes = 0;

    std::int64_t writeAt(int descriptor, std::int64_t offset, const char* data, std::int64_t size,
                         QString& error) override
    {
        ++writes;
        if (m_allowed < 0 || writes <= m_allowed)
            return FileIo::writeAt(descriptor, offset, data, size, error);
        // Half the write, cut down to a multiple of 512 in the file. At offset 1000 with 2000
        // bytes, 2000 / 512 * 512 is 1536, so 536 bytes go in. At offset 100 with 40 bytes the
        // result is negative, the boundary lies before the write, and nothing goes in.
        const std::int64_t torn = (offset + size / 2) / 512 * 512 - offset;
        if (writes == m_allowed + 1 && torn > 0)
            (void)FileIo::writeAt(descriptor, offset, data, torn, error);
        error = QStringLiteral("alimentazione interrotta");
        return -1;
    }
    bool sync(int descriptor, QString& error) override
    {
        // Flushes work until a write has been refused. With five writes allowed, a flush after the
        // fifth succeeds, and one after the sixth fails.
        if (m_allowed >= 0 && writes > m_allowed) {
            error = QStringLiteral("alimentazione interrotta");
            return false;
        }
        return FileIo::sync(descriptor, error);
    }

  private:
    long m_allowed;
};

struct InstalledIo {
    explicit InstalledIo(FileIo& io) { setFileIo(&io); }
    ~InstalledIo() { setFileIo(nullptr); }
};

// Cuts the power after 0 writes, after 1, and so on up to the full count, each on a new database
// with the same contents, so the nth write is the same one each time. Whatever was cut, recovery
// has to give the bytes before the run or those after it, nothing in between.
TEST(Transaction, APowerCutAtAnyWriteIsRecoveredToTheTablesAsBeforeOrAsAfterTheRun)
{
    // The whole run once, counting its writes.
    std::map<QString, QByteArray> before;
    std::map<QString, QByteArray> after;
    long total = 0;
    {
        RunDatabase db;
        fill(db);
        db.write();
        before = db.allFileBytes();
        tickEverything(db);
        PowerCut counting(-1);
        InstalledIo io(counting);
        db.run();
        after = db.allFileBytes();
        total = counting.writes;
    }
    ASSERT_GT(total, 8);

    QTemporaryDir elsewhere;
    int asBefore = 0;
    int asAfter = 0;
    for (long allowed = 0; allowed <= total; ++allowed) {
        SCOPED_TRACE(testing::Message() << "power cut after write " << allowed << " of " << total);
        RunDatabase db;
        fill(db);
        db.write();
        tickEverything(db);
        {
            PowerCut cut(allowed);
            InstalledIo io(cut);
            try {
                db.run();
            } catch (const Error&) {
            }
            // Done while the disk is still cut, so nothing that closing the tables might write can
            // reach the files.
            db.dm.reset(); // the program is gone
        }
        const auto cutFiles = db.allFileBytes();
        // A journal of another folder is no business of a recovery here.
        EXPECT_TRUE(recoverFolder(elsewhere.path()).empty());
        EXPECT_EQ(db.allFileBytes(), cutFiles);

        recoverFolder(db.dir.path());
        const auto recovered = db.allFileBytes();
        if (recovered == before)
            ++asBefore;
        else if (recovered == after)
            ++asAfter;
        else
            ADD_FAILURE() << "the tables are neither as before nor as after the run";
        // Nothing is left to recover, and a second recovery changes nothing.
        EXPECT_TRUE(recoverFolder(db.dir.path()).empty());
        EXPECT_TRUE(unfinishedWorkRefusal(db.dir.path()).isEmpty());
    }
    // Both outcomes have to occur: a cut at the first write leaves the old tables, and the last
    // round, with every write allowed, leaves the new ones. Otherwise the loop would not have
    // tested the turning point.
    EXPECT_GT(asBefore, 0);
    EXPECT_GT(asAfter, 0);
}

// A run that the disk stopped half-way, its journal left unfinished with spans of several tables
// (the later writes and the rollback all failed): what a crash leaves.
QString interruptedRun(RunDatabase& db, int articles = 40)
{
    // The number of writes is taken from a run on a scratch database with the same number of
    // articles, so the caller has to have filled db with that same number.
    long total = 0;
    {
        RunDatabase counted;
        fill(counted, articles);
        counted.write();
        tickEverything(counted);
        PowerCut counting(-1);
        InstalledIo io(counting);
        counted.run();
        total = counting.writes;
    }
    // The scratch database has used the same alias, so it is pointed back to the caller's folder
    // and the tables are opened anew through it.
    overrideAlias(QStringLiteral("Vusk"), db.dir.path());
    db.dm = std::make_unique<TDMTutto>();
    tickEverything(db);
    {
        // Three quarters of the writes go through: of 100, the 76th is the first to fail. By then
        // several tables have changed and the run is not yet complete.
        PowerCut cut(total * 3 / 4);
        InstalledIo io(cut);
        try {
            db.run();
        } catch (const Error&) {
        }
        db.dm.reset();
    }
    const std::vector<JournalSummary> journals = journalsOf(db.dir.path());
    if (journals.size() != 1 || journals[0].state != JournalSummary::State::Interrupted)
        throw std::runtime_error("no interrupted journal: " + std::to_string(journals.size()) +
                                 " journals, " +
                                 (journals.empty() ? std::string() : journals[0].damage.toStdString()) + " " +
                                 std::to_string(journals.empty() ? -1 : int(journals[0].state)));
    return journals[0].path;
}

TEST(Transaction, ADamagedJournalIsNeverAppliedAndOnlySetAsideByHand)
{
    // Each damage on the journal of an interrupted run: recovery writes nothing and names the
    // journal, every new run is refused with the way out, and setting it aside frees the folder.
    struct Damage {
        const char* name;
        std::function<void(QByteArray&, const journal::Contents&)> apply;
        const char* says;
    };
    const std::vector<Damage> damages{
        {"a byte of the first span, well-formed records after it",
         [](QByteArray& bytes, const journal::Contents& contents) {
             // oldAt is where the old bytes of the span lie in the journal. One flipped bit there
             // would put a wrong byte into a table, and intact records follow it, so it cannot
             // pass for a torn end.
             bytes[static_cast<qsizetype>(contents.spans.front().oldAt)] ^= 0x01;
         },
         "danneggiato"},
        {"the header", [](QByteArray& bytes, const journal::Contents&) { bytes[20] ^= 0x10; },
         "intestazione danneggiata"},
        {"a later version",
         [](QByteArray& bytes, const journal::Contents&) {
             bytes[8] = 9;
             // The checksum of the first 36 bytes is made again and stored after them, lowest byte
             // first: 0x11223344 goes in as 44 33 22 11. The header then checks out, so the
             // refusal has to come from the version number and not from damage.
             const std::uint32_t crc =
                 journal::checksum(journal::FormatVersion, QByteArrayView(bytes).first(36));
             for (int i = 0; i < 4; ++i)
                 bytes[36 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
         },
         "versione 9"},
        {"cut to a few bytes", [](QByteArray& bytes, const journal::Contents&) { bytes.truncate(5); },
         "non è un giornale"},
        {"cut before its durable end",
         [](QByteArray& bytes, const journal::Contents& contents) {
             // The header states how far the journal was made durable, so a file shorter than that
             // has lost records and cannot be taken for a normal torn end.
             bytes.truncate(contents.header.durable - 100);
         },
         "più corto"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        RunDatabase db;
        fill(db);
        db.write();
        const QString path = interruptedRun(db);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        damage.apply(bytes, journal::parse(bytes));
        // Emptied first, because two of the damages make the file shorter and old bytes would
        // remain at the end.
        file.resize(0);
        file.write(bytes);
        file.close();
        const auto halfChanged = db.allFileBytes();
        const QString id = QFileInfo(path).completeBaseName();

        try {
            recoverFolder(db.dir.path());
            ADD_FAILURE() << "a damaged journal was applied";
        } catch (const StoreError& error) {
            EXPECT_THAT(error.what(), HasSubstr(QDir::toNativeSeparators(path).toStdString()));
            EXPECT_THAT(error.what(), HasSubstr(damage.says));
            EXPECT_THAT(error.what(), HasSubstr("--archivia " + id.toStdString()));
        }
        EXPECT_TRUE(db.allFileBytes() == halfChanged);
        EXPECT_THAT(unfinishedWorkRefusal(db.dir.path()).toStdString(), HasSubstr("--archivia"));
        EXPECT_THROW(undoLastRun(db.dir.path()), StoreError);

        // Only the whole id sets it aside, and it is moved, not deleted.
        EXPECT_THROW(archiveJournal(db.dir.path(), id.left(8)), StoreError);
        // The journal moves to a new path, given in the result. The tables stay half changed:
        // setting a journal aside frees the folder for new runs but puts nothing back.
        const JournalSummary moved = archiveJournal(db.dir.path(), id);
        EXPECT_TRUE(QFileInfo::exists(moved.path));
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_TRUE(unfinishedWorkRefusal(db.dir.path()).isEmpty());
        EXPECT_TRUE(db.allFileBytes() == halfChanged);
    }
}

TEST(Transaction, DamageFarIntoALargeJournalIsFoundBeforeAnythingIsWritten)
{
    // The listing reads only a journal's head; the recovery reads it whole and finds the damage.
    RunDatabase db;
    fill(db, 600);
    db.write();
    const QString path = interruptedRun(db, 600);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const journal::Contents contents = journal::parse(bytes);
    ASSERT_GT(contents.spans.back().oldAt, 1 << 16);
    // In the last span, so a recovery that wrote while still reading from the front would have
    // changed tables before meeting it.
    bytes[static_cast<qsizetype>(contents.spans.back().oldAt)] ^= 0x04;
    file.seek(0);
    file.write(bytes);
    file.close();
    const auto halfChanged = db.allFileBytes();

    EXPECT_EQ(journalsOf(db.dir.path()).front().state, JournalSummary::State::Interrupted);
    try {
        recoverFolder(db.dir.path());
        ADD_FAILURE() << "a damaged journal was applied";
    } catch (const StoreError& error) {
        EXPECT_THAT(error.what(), HasSubstr("danneggiato (record n."));
        EXPECT_THAT(error.what(), HasSubstr("--archivia"));
    }
    EXPECT_TRUE(db.allFileBytes() == halfChanged);
}

// A disk that refuses chosen calls: refuse(file name, is a sync, how many such calls to that file
// came before) says which.
class Refusing final : public FileIo
{
  public:
    // Has to be set before the disk is installed, since each write and flush asks it. The count is
    // of earlier calls of the same kind to a file of that name, refused ones included: the first
    // write gets 0.
    std::function<bool(const QString&, bool, int)> refuse;

    std::int64_t writeAt(int descriptor, std::int64_t offset, const char* data, std::int64_t size,
                         QString& error) override
    {
        if (refuse(nameOf(descriptor), false, m_writes[nameOf(descriptor)]++)) {
            error = QStringLiteral("spazio esaurito sul disco");
            return -1;
        }
        return FileIo::writeAt(descriptor, offset, data, size, error);
    }
    bool sync(int descriptor, QString& error) override
    {
        if (refuse(nameOf(descriptor), true, m_syncs[nameOf(descriptor)]++)) {
            error = QStringLiteral("errore di input/output");
            return false;
        }
        return FileIo::sync(descriptor, error);
    }

  private:
    // Finds the file behind a descriptor through Linux's /proc links and keeps the bare name, so
    // files of the same name in two folders share their counts.
    static QString nameOf(int descriptor)
    {
        return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(descriptor))).fileName();
    }
    std::map<QString, int> m_writes;
    std::map<QString, int> m_syncs;
};

// A disk error ends a run in one of two ways. If the journal fails, or a table is left partly
// written, the run has to be rolled back, at once or at the next recovery. If a table refused a
// batch and nothing of it stayed, the changes already made are kept and an undo can take them
// back.
TEST(Transaction, OnlyWhatReachedATableCountsAsWritten)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "the stand-in disk tells the files apart by /proc/self/fd, which Windows lacks";
#endif
    const auto isJournal = [](const QString& name) { return name.endsWith(QLatin1String(".open")); };
    struct Case {
        const char* what;
        std::function<bool(const QString&, bool, int)> refuse;
        bool rolledBack; // else stopped by the error, the articles' changes kept for an undo
        std::vector<const char*> says;
    };
    const std::vector<Case> cases{
        {"the journal's first flush after a table was written fails",
         [&](const QString& name, bool sync, int before) { return isJournal(name) && sync && before == 4; },
         true,
         {"Il giornale delle modifiche non si può più scrivere",
          "riportate com'erano prima dell'elaborazione"}},
        // The rollback's own mark cannot be written either: the next recovery closes the journal.
        {"the journal's disk is full half-way",
         [&](const QString& name, bool sync, int before) { return isJournal(name) && !sync && before >= 3; },
         true,
         {"Il giornale delle modifiche non si può più scrivere",
          "riportate com'erano prima dell'elaborazione"}},
        // Part of a batch went in and could not be taken out: rolled back, here at the next start.
        {"the price list table refuses every write after its first, its put-back too",
         [](const QString& name, bool sync, int before) {
             // Accepts the first write and refuses the rest, so the put-back fails as well and the
             // half-written batch stays until the recovery below.
             return !sync && name == QLatin1String("MGLis.DB") && before >= 1;
         },
         true,
         {"scritto solo in parte", "Il ripristino delle tabelle non è riuscito"}},
        {"the price list table refuses one write, and takes the put-back",
         [](const QString& name, bool sync, int before) {
             // Refuses just the first write, so the batch can be taken out and the articles'
             // changes remain valid.
             return !sync && name == QLatin1String("MGLis.DB") && before == 0;
         },
         false,
         {"spazio esaurito"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunDatabase db;
        fill(db);
        db.write();
        const auto before = db.allFileBytes();
        tickEverything(db);
        {
            Refusing disk;
            disk.refuse = c.refuse;
            InstalledIo io(disk);
            try {
                db.run();
                ADD_FAILURE() << "the run went on";
            } catch (const StoreError& error) {
                for (const char* text : c.says)
                    EXPECT_THAT(error.what(), HasSubstr(text));
            }
        }
        db.dm.reset();
        recoverFolder(db.dir.path()); // the disk works again
        const std::vector<JournalSummary> journals = journalsOf(db.dir.path());
        EXPECT_TRUE(unfinishedWorkRefusal(db.dir.path()).isEmpty());
        if (c.rolledBack) {
            EXPECT_TRUE(db.allFileBytes() == before);
            for (const JournalSummary& journal : journals)
                EXPECT_EQ(journal.state, JournalSummary::State::RolledBack);
            continue;
        }
        // The journal counts the articles written and no price-list row: the history says so.
        ASSERT_EQ(journals.size(), 1u);
        EXPECT_EQ(journals[0].state, JournalSummary::State::StoppedByError);
        EXPECT_EQ(journals[0].written.value(QStringLiteral("MGLis.DB")).toInteger(), 0);
        EXPECT_GT(journals[0].written.value(QStringLiteral("mgart.DB")).toInteger(), 0);
        // One line, though the error says where it stopped on a line of its own.
        const QStringList history = historyLines(db.dir.path());
        ASSERT_EQ(history.size(), 1);
        EXPECT_FALSE(history[0].contains(u'\n'));
        EXPECT_THAT(
            history[0].toStdString(),
            ::testing::ContainsRegex("listini clienti: [0-9]+ record trattati, 0 record modificati;"));
        EXPECT_TRUE(db.allFileBytes().at(fixture::MglisFile) == before.at(fixture::MglisFile));
        // A run stopped by an error can be undone like a finished one, and its article changes go
        // back.
        EXPECT_TRUE(undoLastRun(db.dir.path()).undone);
        EXPECT_TRUE(db.allFileBytes() == before);
    }
}

} // namespace
} // namespace sostavo::test

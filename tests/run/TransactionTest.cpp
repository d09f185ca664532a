// A run as one transaction: every refusal before the first write, a journal that brings the tables
// back after a power cut at any write, and the undo of a finished run.
#include "RunDatabase.h"
#include "store/OtherProcessLock.h"
#include "store/StoreTestSupport.h"

#include "data/Errors.h"
#include "data/FileIo.h"
#include "data/ParadoxTable.h"
#include "data/journal/Rollback.h"
#include "fixture/FixtureWriter.h"
#include "run/RunControl.h"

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

void fill(RunDatabase& db, int articles = 40)
{
    for (int i = 0; i < articles; ++i) {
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
        files[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    }
    return files;
}

struct LateRefusal {
    const char* what;
    std::function<void(RunDatabase&)> beforeWrite;             // on the specs
    std::function<void(RunDatabase&)> afterWrite;              // on the files
    std::function<std::shared_ptr<void>(RunDatabase&)> during; // held while the run is tried
    const char* newCode;
    const char* table;
    const char* says;
};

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
        c.beforeWrite(db);
        db.write();
        c.afterWrite(db);
        const auto before = folderFiles(db);
        tickEverything(db, QString::fromUtf8(c.newCode));
        // A preview makes the same checks and is refused the same way.
        for (const bool preview : {true, false}) {
            SCOPED_TRACE(preview ? "preview" : "run");
            {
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
            EXPECT_TRUE(journalsOf(db.dir.path()).empty());
        }
    }
}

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

    std::vector<JournalSummary> journals = journalsOf(db.dir.path());
    ASSERT_EQ(journals.size(), 1u);
    EXPECT_EQ(journals[0].state, JournalSummary::State::Completed);
    const JournalSummary* last = lastUndoableRun(journals);
    ASSERT_NE(last, nullptr);
    undoRun(*last);
    EXPECT_EQ(db.allFileBytes(), before);
    journals = journalsOf(db.dir.path());
    EXPECT_EQ(journals.front().state, JournalSummary::State::Undone);
    EXPECT_EQ(lastUndoableRun(journals), nullptr);

    // Two runs, two undos: each goes back one run.
    db.run();
    const auto afterFirst = db.allFileBytes();
    db.typeCodes(QStringLiteral("22"), QStringLiteral("21"));
    db.run();
    ASSERT_NE(db.allFileBytes(), afterFirst);
    undoRun(*lastUndoableRun(journalsOf(db.dir.path())));
    EXPECT_EQ(db.allFileBytes(), afterFirst);
    undoRun(*lastUndoableRun(journalsOf(db.dir.path())));
    EXPECT_EQ(db.allFileBytes(), before);
    EXPECT_EQ(lastUndoableRun(journalsOf(db.dir.path())), nullptr);
    db.typeCodes(QStringLiteral("20"), QStringLiteral("22"));

    // Run again, then let someone change the price of an article the run changed: the undo would
    // put back a price over that change, so it refuses and names the article.
    db.run();
    ASSERT_EQ(db.allFileBytes(), after);
    {
        ParadoxTable mgart(QStringLiteral("Vusk"), fixture::MgartFile, QStringLiteral("Codice"));
        mgart.SetActive(true);
        ASSERT_TRUE(mgart.FindKey(txt("A004")));
        mgart.Edit();
        mgart.WriteField(QStringLiteral("Prezzoivato"), num(1.5));
        mgart.Post();
    }
    const auto changedLater = db.allFileBytes();
    journals = journalsOf(db.dir.path());
    last = lastUndoableRun(journals);
    ASSERT_NE(last, nullptr);
    try {
        undoRun(*last);
        ADD_FAILURE() << "the undo wrote over a later change";
    } catch (const StoreError& error) {
        EXPECT_THAT(error.what(), HasSubstr("mgart.DB"));
        EXPECT_THAT(error.what(), HasSubstr("Codice = \"A004\""));
        EXPECT_THAT(error.what(), HasSubstr("modificato dopo l'elaborazione"));
    }
    EXPECT_EQ(db.allFileBytes(), changedLater);
}

TEST(Transaction, TheJournalsOfAFolderArePrunedToTheNewestTenAndAnInterruptedOneBlocksNewRuns)
{
    RunDatabase db;
    fill(db, 3);
    db.write();
    tickEverything(db);
    for (int run = 0; run < 12; ++run)
        db.run();
    std::vector<JournalSummary> journals = journalsOf(db.dir.path());
    ASSERT_EQ(journals.size(), 10u);
    for (const JournalSummary& journal : journals)
        EXPECT_EQ(journal.state, JournalSummary::State::Completed);
    const QString newest = journals.back().id;

    // A journal left open by a crash: no run goes on top of it until it is rolled back.
    QFile file(journals.back().path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.resize(file.size() - 1);
    file.close();
    ASSERT_TRUE(QFile::rename(journals.back().path, QString(journals.back().path).replace(".sjr", ".open")));
    const auto before = db.allFileBytes();
    try {
        db.run();
        ADD_FAILURE() << "a run went on top of an interrupted one";
    } catch (const StoreError& error) {
        EXPECT_THAT(error.what(), HasSubstr("si è interrotta"));
    }
    EXPECT_EQ(db.allFileBytes(), before);
    ASSERT_EQ(recoverInterrupted(db.dir.path()).size(), 1u);
    db.run();
    journals = journalsOf(db.dir.path());
    EXPECT_EQ(journals.size(), 10u);
    EXPECT_EQ(journals[journals.size() - 2].id, newest);
    EXPECT_EQ(journals[journals.size() - 2].state, JournalSummary::State::RolledBack);
}

// A disk that takes the first `allowed` writes and then nothing: the write after them goes in
// half (a sector torn by the power cut), every later write and flush fails.
class PowerCut final : public FileIo
{
  public:
    explicit PowerCut(long allowed) : m_allowed(allowed) {}
    long writes = 0;

    std::int64_t writeAt(int descriptor, std::int64_t offset, const char* data, std::int64_t size,
                         QString& error) override
    {
        ++writes;
        if (m_allowed < 0 || writes <= m_allowed)
            return FileIo::writeAt(descriptor, offset, data, size, error);
        if (writes == m_allowed + 1 && size > 1)
            (void)FileIo::writeAt(descriptor, offset, data, size / 2, error);
        error = QStringLiteral("alimentazione interrotta");
        return -1;
    }
    bool sync(int descriptor, QString& error) override
    {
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
            db.dm.reset(); // the program is gone
        }
        const auto cutFiles = db.allFileBytes();
        // A journal of another folder is no business of a recovery here.
        EXPECT_TRUE(recoverInterrupted(elsewhere.path()).empty());
        EXPECT_EQ(db.allFileBytes(), cutFiles);

        recoverInterrupted(db.dir.path());
        const auto recovered = db.allFileBytes();
        if (recovered == before)
            ++asBefore;
        else if (recovered == after)
            ++asAfter;
        else
            ADD_FAILURE() << "the tables are neither as before nor as after the run";
        // Nothing is left to recover, and a second recovery changes nothing.
        EXPECT_TRUE(recoverInterrupted(db.dir.path()).empty());
        for (const JournalSummary& journal : journalsOf(db.dir.path()))
            EXPECT_NE(journal.state, JournalSummary::State::Interrupted);
    }
    EXPECT_GT(asBefore, 0);
    EXPECT_GT(asAfter, 0);
}

TEST(Transaction, ATornJournalTailIsIgnoredAndWhatPrecedesItStillRecovers)
{
    // The journal of a finished run, cut as a crash could have left it: the End and every record
    // after the cut gone, junk in their place. What the journal still names gets its old bytes
    // back; nothing else is touched.
    struct Cut {
        double at; // fraction of the journal kept
        bool wholeRollback;
    };
    for (const Cut cut : {Cut{0.35, false}, Cut{0.7, false}, Cut{0.999, true}}) {
        SCOPED_TRACE(cut.at);
        RunDatabase db;
        fill(db);
        db.write();
        const auto before = db.allFileBytes();
        tickEverything(db);
        db.run();
        const auto ran = db.allFileBytes();
        db.dm.reset();

        const JournalSummary run = journalsOf(db.dir.path()).front();
        QFile file(run.path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray whole = file.readAll();
        const qsizetype keep = static_cast<qsizetype>(whole.size() * cut.at);
        file.resize(keep);
        file.seek(keep);
        file.write(QByteArray(7, '\x5A'));
        file.close();
        // A crash leaves the journal under its open name: it is closed only once its end is on disk.
        ASSERT_TRUE(QFile::rename(run.path, QString(run.path).replace(".sjr", ".open")));

        const std::vector<JournalSummary> journals = journalsOf(db.dir.path());
        ASSERT_EQ(journals.size(), 1u);
        EXPECT_EQ(journals[0].state, JournalSummary::State::Interrupted);
        if (!cut.wholeRollback) {
            EXPECT_LT(journals[0].spans, run.spans);
        }
        ASSERT_EQ(recoverInterrupted(db.dir.path()).size(), 1u);

        const auto recovered = db.allFileBytes();
        if (cut.wholeRollback) {
            EXPECT_EQ(recovered, before);
            continue;
        }
        EXPECT_NE(recovered, before);
        EXPECT_NE(recovered, ran);
        for (const auto& [name, bytes] : recovered)
            for (qsizetype i = 0; i < bytes.size(); ++i)
                if (bytes[i] != before.at(name)[i] && bytes[i] != ran.at(name)[i]) {
                    ADD_FAILURE() << qPrintable(name) << " byte " << i << " is neither old nor new";
                    break;
                }
    }
}

} // namespace
} // namespace sostavo::test

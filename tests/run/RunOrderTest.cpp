// The runs of a folder come in the order they were made, whatever the clock said: set back between
// two runs (a flat CMOS battery, a time server's correction), it once had an undo take an earlier
// run past a later one, and refuse for ever where the two changed the same records. The clock is
// only what people read: the history's dates, and the time that names a run in every message.
#include "RunDatabase.h"
#include "support/JournalCrash.h"

#include "data/journal/JournalCatalogue.h"
#include "data/journal/JournalFormat.h"
#include "data/journal/RunJournal.h"
#include "run/KeptRuns.h"
#include "run/RunHistory.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace sostavo::test
{
namespace
{

using ::testing::HasSubstr;

const QDateTime Noon(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);

// A journal folder of its own, for one case: no case sees another's journals (under wine a folder
// made where another was deleted can get its identity back).
struct JournalFolder {
    QTemporaryDir dir;
    JournalFolder() { overrideJournalFolder(dir.path()); }
    ~JournalFolder() { overrideJournalFolder(QString()); }
};

// The journals' clock, set for the test's life.
struct Clock {
    QDateTime now = Noon;
    Clock()
    {
        overrideJournalClock([this] { return now; });
    }
    ~Clock() { overrideJournalClock({}); }
};

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The journal at path as an earlier program version wrote it: the same records, with no sequence in
// its Begin record.
void dropSequence(const QString& path)
{
    const QByteArray bytes = readAll(path);
    const journal::Contents contents = journal::parse(bytes);
    ASSERT_TRUE(contents.usable()) << contents.damage.toStdString();
    QJsonObject begin = contents.begin;
    ASSERT_TRUE(begin.contains(QStringLiteral("sequence")));
    begin.remove(QStringLiteral("sequence"));
    const qsizetype start = journal::recordsStart(contents.header.version);
    qsizetype beginLength = 0;
    for (int i = 3; i >= 0; --i)
        beginLength = (beginLength << 8) | static_cast<unsigned char>(bytes[start + i]);
    const qsizetype rest = start + journal::RecordOverhead + beginLength;
    const QByteArray newBegin =
        journal::jsonRecord(journal::RecordType::Begin, begin, contents.header.version);
    const qsizetype shift = newBegin.size() - (rest - start);
    journal::Header header = contents.header;
    header.durable += shift;
    if (header.endAt > 0)
        header.endAt += shift;
    const QByteArray rewritten = journal::headerPage(header) + newBegin +
                                 bytes.mid(rest, static_cast<qsizetype>(contents.readBytes) - rest);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(rewritten), rewritten.size());
    file.close();
    const journal::Contents check = journal::parse(rewritten);
    ASSERT_TRUE(check.usable()) << check.damage.toStdString();
    ASSERT_FALSE(check.begin.contains(QStringLiteral("sequence")));
}

void fill(RunDatabase& db)
{
    for (int i = 0; i < 12; ++i) {
        const QByteArray code = QStringLiteral("A%1").arg(i, 2, 10, QLatin1Char('0')).toLatin1();
        db.addArticle(code.constData(), txt(i % 3 == 2 ? "21" : "20"), num(10 + i), num(12 + i));
        db.addListRow(code.constData(), "L1", num(20), num(9 + i), num(11 + i));
        db.addCustomer(QStringLiteral("C%1").arg(i).toLatin1().constData(), txt(i % 4 == 0 ? "21" : "20"));
    }
}

// The journal of the folder that is not among ids.
QString newJournal(const QString& folder, const QStringList& ids)
{
    for (const JournalSummary& journal : journalsOf(folder))
        if (!ids.contains(journal.id))
            return journal.id;
    return {};
}

TEST(RunOrder, UndoAndHistoryFollowTheOrderOfTheRunsWhateverTheClockSaid)
{
    struct Run {
        int minutes; // the clock when it starts, from noon
        const char* oldCode;
        const char* newCode;
        bool earlierVersion; // its journal as an earlier program version wrote it, with no sequence
    };
    struct Case {
        const char* name;
        std::vector<Run> runs; // each changes records the one before it changed
    };
    const Case cases[] = {
        {"the clock set back between two runs", {{0, "20", "22", false}, {-90, "22", "21", false}}},
        {"the clock set back twice",
         {{0, "20", "22", false}, {-90, "22", "21", false}, {-180, "21", "20", false}}},
        {"a run with the clock set back after runs of an earlier program version",
         {{0, "20", "22", true}, {60, "22", "21", true}, {-180, "21", "20", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JournalFolder journals;
        Clock clock;
        RunDatabase db;
        fill(db);
        db.write();
        const QString folder = db.dir.path();
        std::vector<std::map<QString, QByteArray>> tables{db.allFileBytes()};
        QStringList ids;
        for (const Run& run : c.runs) {
            clock.now = Noon.addSecs(run.minutes * 60);
            db.typeCodes(QString::fromLatin1(run.oldCode), QString::fromLatin1(run.newCode));
            db.tickArticles();
            db.tickPriceLists();
            db.tickCustomers();
            db.run();
            ASSERT_TRUE(db.view.refusals.isEmpty()) << db.view.refusals.join(u'\n').toStdString();
            ids << newJournal(folder, ids);
            ASSERT_FALSE(ids.back().isEmpty());
            if (run.earlierVersion)
                dropSequence(journalById(folder, ids.back())->path);
            tables.push_back(db.allFileBytes());
            ASSERT_FALSE(tables.back() == tables[tables.size() - 2]) << "a run that changed nothing";
        }

        // The history in the order the runs were made, each dated by the clock it was made under.
        const QStringList lines = historyLines(folder);
        ASSERT_EQ(lines.size(), ids.size());
        for (qsizetype i = 0; i < ids.size(); ++i) {
            EXPECT_THAT(lines[i].toStdString(), HasSubstr("id " + ids[i].toStdString()));
            const QDateTime started = Noon.addSecs(c.runs[static_cast<std::size_t>(i)].minutes * 60);
            EXPECT_TRUE(
                lines[i].startsWith(started.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))))
                << lines[i].toStdString();
        }

        // Each undo takes the last run left, and the tables go back run by run.
        clock.now = Noon.addSecs(-6 * 3600);
        for (std::size_t left = c.runs.size(); left > 0; --left) {
            SCOPED_TRACE(testing::Message() << "undo with " << left << " runs left");
            const UndoResult undo = undoLastRun(folder);
            EXPECT_TRUE(undo.undone) << undo.messages.join(u'\n').toStdString();
            EXPECT_TRUE(db.allFileBytes() == tables[left - 1]);
            EXPECT_EQ(journalById(folder, ids[static_cast<qsizetype>(left - 1)])->state,
                      JournalSummary::State::Undone);
        }
        EXPECT_FALSE(undoLastRun(folder).undone);
    }
}

TEST(RunOrder, AnInterruptedUndoIsToldByItsRunsTimeNotItsOwn)
{
    Clock clock;
    RunDatabase db;
    fill(db);
    db.write();
    const QString folder = db.dir.path();
    const auto before = db.allFileBytes();
    db.typeCodes(QStringLiteral("20"), QStringLiteral("22"));
    db.tickArticles();
    db.tickCustomers();
    db.run();
    const JournalSummary run = journalsOf(folder).back();
    const QByteArray runJournal = readAll(run.path);

    // Undone two hours and a half later, and the undo then made into what a kill before its end leaves.
    clock.now = Noon.addSecs(150 * 60);
    ASSERT_TRUE(undoLastRun(folder).undone);
    reopenAsInterrupted(journalsOf(folder).back().path);
    QFile file(run.path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(runJournal);
    file.close();

    const QString runTime = Noon.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
    const QString undoTime = clock.now.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
    EXPECT_THAT(unfinishedWorkRefusal(folder).toStdString(), HasSubstr("alle " + runTime.toStdString()));
    const QStringList messages = recoverFolder(folder);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_THAT(messages.front().toStdString(), HasSubstr("L'annullamento dell'elaborazione del"));
    EXPECT_THAT(messages.front().toStdString(), HasSubstr("alle " + runTime.toStdString()));
    EXPECT_THAT(messages.front().toStdString(), ::testing::Not(HasSubstr(undoTime.toStdString())));
    EXPECT_TRUE(db.allFileBytes() == before);
}

} // namespace
} // namespace sostavo::test

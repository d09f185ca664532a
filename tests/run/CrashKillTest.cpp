// A run killed at any moment (SIGKILL, at random points, many times) leaves every table readable,
// every record either wholly as it was or wholly as a complete run leaves it, and every byte
// outside the records (headers and block headers included) as it was; the recovery that follows
// brings every table back byte for byte as it was before the run, or leaves the finished run. A
// run stopped by SIGTERM (Ctrl+C on Windows) is rolled back by the program itself.
#include "RunDatabase.h"

#include "data/Errors.h"
#include "data/paradox/Codec.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iostream>

#ifdef Q_OS_WIN
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <signal.h>
#endif

namespace sostavo::test
{
namespace
{

constexpr int Articles = 3000;
constexpr int Customers = 1000;
constexpr int Rounds = 24;

const QString Tool = QStringLiteral(SOSTAVO_TOOLS_DIR "/sostavo-run" SOSTAVO_EXE_SUFFIX);

const QStringList TableFiles{
    fixture::CodIvaFile,           fixture::MgartFile, fixture::MglisFile,      fixture::CganaFile,
    fixture::DatiFatturazioneFile, fixture::BolliFile, fixture::TabgeneraleFile};
// The tables whose records a run posts once each (a code scan over two fields may post a
// record twice, its first field before its second).
const QStringList OnePostPerRecord{fixture::MgartFile, fixture::MglisFile, fixture::CganaFile};

void fill(RunDatabase& db)
{
    for (int i = 0; i < Articles; ++i) {
        const QByteArray code = QStringLiteral("A%1").arg(i, 5, 10, QLatin1Char('0')).toLatin1();
        const double net = 10 + i * 0.37;
        db.addArticle(code.constData(), txt(i % 4 == 3 ? "21" : "20"), num(net), num(net * 1.2));
        db.addListRow(code.constData(), "L1", num(20), num(net * 0.9), num(net * 1.08));
    }
    for (int i = 0; i < Customers; ++i)
        db.addCustomer(QStringLiteral("C%1").arg(i, 5, 10, QLatin1Char('0')).toLatin1().constData(),
                       txt(i % 3 == 0 ? "21" : "20"));
    db.addInvoicing("D1", txt("20"), txt("21"));
    db.addStamp(txt("20"), txt("20"));
}

QStringList arguments(const QString& folder)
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
            "separation",
            "--decimals",
            "2"};
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void copyTables(const QString& from, const QString& to)
{
    ASSERT_TRUE(QDir().mkpath(to));
    for (const QString& name : TableFiles)
        ASSERT_TRUE(QFile::copy(from + u'/' + name, to + u'/' + name)) << qPrintable(name);
}

std::map<QString, QByteArray> tables(const QString& folder)
{
    std::map<QString, QByteArray> files;
    for (const QString& name : TableFiles)
        files[name] = readFile(folder + u'/' + name);
    return files;
}

struct Outcome {
    int asBefore = 0; // records a complete run changes, found unchanged
    int asAfter = 0;  // the same, found changed
};

// Checks one table left by a killed run against the images before and after a complete run.
Outcome checkKilled(const QString& name, const QByteArray& before, const QByteArray& after,
                    const QByteArray& killed)
{
    Outcome outcome;
    EXPECT_EQ(killed.size(), before.size()) << qPrintable(name);
    if (killed.size() != before.size())
        return outcome;
    const paradox::TableHeader header = paradox::parseHeader(before, before.size(), name);
    const std::vector<std::uint32_t> offsets = paradox::recordOffsets(header, before, name);

    std::vector<bool> inRecord(static_cast<std::size_t>(before.size()), false);
    for (const std::int64_t offset : offsets)
        std::fill_n(inRecord.begin() + offset, header.recordSize, true);
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (!inRecord[static_cast<std::size_t>(i)] && killed[i] != before[i]) {
            ADD_FAILURE() << qPrintable(name) << ": byte " << i << " outside every record changed";
            break;
        }
    }

    const bool onePost = OnePostPerRecord.contains(name);
    for (std::size_t r = 0; r < offsets.size(); ++r) {
        const auto record = [&](const QByteArray& image) {
            return QByteArrayView(image).sliced(offsets[r], header.recordSize);
        };
        if (record(before) == record(after))
            continue;
        if (record(killed) == record(before)) {
            ++outcome.asBefore;
        } else if (record(killed) == record(after)) {
            ++outcome.asAfter;
        } else if (onePost) {
            ADD_FAILURE() << qPrintable(name) << ": record " << r << " is neither wholly old nor wholly new";
        }
    }

    // And the table reads, every field of every record.
    try {
        const paradox::TableHeader killedHeader = paradox::parseHeader(killed, killed.size(), name);
        const auto codec = paradox::TextCodec::forHeader(killedHeader);
        for (const std::int64_t offset : paradox::recordOffsets(killedHeader, killed, name)) {
            for (const paradox::FieldDef& field : killedHeader.fields)
                if (!field.isBlob())
                    (void)paradox::decodeField(
                        field, reinterpret_cast<const unsigned char*>(killed.constData()) + offset, *codec,
                        name);
        }
    } catch (const Error& error) {
        ADD_FAILURE() << qPrintable(name) << " no longer reads: " << error.what();
    }
    return outcome;
}

TEST(CrashKill, ARunKilledAtAnyMomentLeavesEveryRecordWhollyOldOrWhollyNew)
{
    ASSERT_TRUE(QFileInfo::exists(Tool)) << "sostavo-run is not built: " << qPrintable(Tool);
    RunDatabase db;
    fill(db);
    db.write();
    db.dm.reset(); // only the killed programs open the tables
    const auto before = tables(db.dir.path());

    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString complete = work.filePath(QStringLiteral("complete"));
    copyTables(db.dir.path(), complete);
    QElapsedTimer clock;
    clock.start();
    QProcess whole;
    whole.start(Tool, arguments(complete));
    ASSERT_TRUE(whole.waitForFinished(120000));
    const qint64 wholeRunMs = clock.elapsed();
    ASSERT_EQ(whole.exitCode(), 0) << whole.readAllStandardError().toStdString();
    const auto after = tables(complete);
    for (const QString& name : OnePostPerRecord)
        ASSERT_NE(after.at(name), before.at(name)) << qPrintable(name);

    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "random seed " << seed);
    QRandomGenerator random(seed);
    int killedMidway = 0;
    int rolledBack = 0;
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const QString folder = work.filePath(QStringLiteral("round-%1").arg(round));
        copyTables(db.dir.path(), folder);
        QProcess run;
        run.start(Tool, arguments(folder));
        ASSERT_TRUE(run.waitForStarted());
        if (round % 2 == 0) {
            // Anywhere in the program's life, start-up and the end included.
            QThread::msleep(static_cast<unsigned long>(random.bounded(static_cast<int>(wholeRunMs) + 1)));
        } else {
            // Right after the first record of a table changed, then a little later. (On Windows,
            // where the run holds its tables with no sharing, once it took them: then anywhere in
            // what is left of the run.)
            const QString name = OnePostPerRecord[random.bounded(OnePostPerRecord.size())];
            const QString watched = folder + u'/' + name;
            QElapsedTimer waited;
            waited.start();
            while (run.state() == QProcess::Running && readFile(watched) == before.at(name) &&
                   waited.elapsed() < 60000)
                run.waitForFinished(1);
#ifdef Q_OS_WIN
            QThread::msleep(static_cast<unsigned long>(
                random.bounded(static_cast<int>(std::max<qint64>(1, wholeRunMs - waited.elapsed())))));
#else
            QThread::usleep(static_cast<unsigned long>(random.bounded(2000)));
#endif
        }
        if (run.state() == QProcess::Running) {
            run.kill();
            ASSERT_TRUE(run.waitForFinished(60000));
        }

        const auto killed = tables(folder);
        bool midway = false;
        for (const QString& name : TableFiles) {
            const Outcome outcome = checkKilled(name, before.at(name), after.at(name), killed.at(name));
            midway = midway || (outcome.asBefore > 0 && outcome.asAfter > 0);
        }
        if (midway)
            ++killedMidway;

        // The recovery the next start makes: every table as before the run, or the run finished.
        QProcess recover;
        recover.start(Tool, {"--db", folder, "--recover"});
        ASSERT_TRUE(recover.waitForFinished(60000));
        ASSERT_EQ(recover.exitCode(), 0) << recover.readAllStandardError().toStdString();
        const auto recovered = tables(folder);
        if (recovered == before)
            ++rolledBack;
        else
            EXPECT_EQ(recovered, after) << "neither as before nor as after the run";
        QDir(folder).removeRecursively();
    }
    std::cout << "[          ] " << killedMidway << " of " << Rounds
              << " runs killed in the middle of a table, " << rolledBack << " rolled back by the recovery\n";
    EXPECT_GT(rolledBack, 0) << "no kill left a run to roll back";
}

// What stops sostavo-run from outside: on POSIX systems SIGTERM (the test's stand-in for Ctrl+C,
// which reaches a whole terminal) and SIGHUP (the terminal closed, the ssh connection dropped); on
// Windows Ctrl+C, pressed on the console the run shares with the test (which lets its own Ctrl+C
// pass).
#ifdef Q_OS_WIN
BOOL WINAPI passOver(DWORD)
{
    return TRUE;
}
#endif

void startStoppable(QProcess& run, const QStringList& arguments)
{
#ifdef Q_OS_WIN
    // On the test's console, not one of its own.
    run.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* process) {
        process->flags &= ~static_cast<DWORD>(CREATE_NO_WINDOW);
    });
#endif
    run.start(Tool, arguments);
}

struct Stop {
    const char* name;
    int signal; // POSIX only
};
#ifdef Q_OS_WIN
const Stop Stops[] = {{"Ctrl+C", 0}};
#else
const Stop Stops[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
#endif

bool stop(QProcess& run, const Stop& how)
{
#ifdef Q_OS_WIN
    (void)run;
    (void)how;
    return ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
#else
    return ::kill(static_cast<pid_t>(run.processId()), how.signal) == 0;
#endif
}

TEST(CrashKill, StoppedFromOutsideTheRunEndsAtTheNextRecordAndPutsEveryTableBack)
{
#ifdef Q_OS_WIN
    if (::GetConsoleCP() == 0)
        GTEST_SKIP() << "no console to press Ctrl+C on (under wine: run the test on a terminal)";
    ::SetConsoleCtrlHandler(passOver, TRUE);
#endif
    ASSERT_TRUE(QFileInfo::exists(Tool)) << "sostavo-run is not built: " << qPrintable(Tool);
    RunDatabase db;
    fill(db);
    // Many price-list rows, so that the run is still in that section when the articles are written
    // and the test has seen it (under wine, where a run is quick and a look at a file slow, fewer
    // rows let the run end first, now and then on every try).
    for (int i = 0; i < Articles; ++i)
        for (int list = 2; list <= 40; ++list)
            db.addListRow(QStringLiteral("A%1").arg(i, 5, 10, QLatin1Char('0')).toLatin1().constData(),
                          QStringLiteral("L%1").arg(list).toLatin1().constData(), num(20), num(9), num(10.8));
    db.write();
    db.dm.reset();
    const auto before = tables(db.dir.path());

    for (const Stop& how : Stops) {
        SCOPED_TRACE(how.name);
        bool signalled = false;
        for (int attempt = 0; attempt < 12 && !signalled; ++attempt) {
            QProcess run;
            startStoppable(run, arguments(db.dir.path()));
            ASSERT_TRUE(run.waitForStarted());
            const QString articles = db.path(fixture::MgartFile);
            QElapsedTimer waited;
            waited.start();
            while (run.state() == QProcess::Running && readFile(articles) == before.at(fixture::MgartFile) &&
                   waited.elapsed() < 60000)
                run.waitForFinished(1);
            if (run.state() == QProcess::Running) {
                ASSERT_TRUE(stop(run, how));
                signalled = true;
            }
            // A run that ended on its own in the loop above has nothing left to wait for.
            ASSERT_TRUE(run.state() == QProcess::NotRunning || run.waitForFinished(60000));
            if (!signalled) {
                const std::string err = run.readAllStandardError().toStdString();
                if (run.exitCode() != 0) {
                    // On Windows the test's own look at the articles can meet the run opening its
                    // tables with no sharing: the run is refused and writes nothing.
                    ASSERT_THAT(err, ::testing::HasSubstr("in uso da un altro programma"));
                    EXPECT_EQ(tables(db.dir.path()), before);
                    continue;
                }
                // Finished before it could be stopped: undo it and try again.
                QProcess undo;
                undo.start(Tool, {"--db", db.dir.path(), "--undo"});
                ASSERT_TRUE(undo.waitForFinished(60000));
                ASSERT_EQ(undo.exitCode(), 0) << undo.readAllStandardError().toStdString();
                continue;
            }
            EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(run.exitCode(), 1);
            EXPECT_THAT(run.readAllStandardError().toStdString(),
                        ::testing::HasSubstr("le tabelle sono state riportate com'erano prima"));
        }
        ASSERT_TRUE(signalled) << "the run always finished before it could be stopped";
        EXPECT_EQ(tables(db.dir.path()), before);
    }
}

} // namespace
} // namespace sostavo::test

// Shared entry point of every test program: a QCoreApplication (or QApplication for the
// window's tests) exists for the whole run, as in the program itself.
#include "data/journal/RunJournal.h"
#include "data/platform/TableFamilyLock.h"
#include "data/store/TableFamilyHold.h"
#include "support/HelperProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#ifdef Q_OS_WIN
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#ifdef SOSTAVO_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace
{

// The jobs of HelperProcess.h; the exit code of the one argv names, or -1 when it names none.
int runHelperProcess(int argc, char** argv)
{
    using sostavo::test::HelperProcess;
    const auto is = [&](HelperProcess::Job job) {
        return argc >= 3 && HelperProcess::argument(job) == QString::fromLocal8Bit(argv[1]);
    };
    if (!is(HelperProcess::Hold) && !is(HelperProcess::TryHold) && !is(HelperProcess::DeadRun) &&
        !is(HelperProcess::HoldAlone) && !is(HelperProcess::HoldTable))
        return -1;
    QCoreApplication app(argc, argv);
    const QString path = QString::fromLocal8Bit(argv[2]);
    if (is(HelperProcess::HoldTable)) {
        bool held = false;
        sostavo::HeldFamily family;
        try {
            family = sostavo::holdTableFamily(path, QFileInfo(path).fileName());
            held = true;
        } catch (const std::exception&) {
        }
        std::printf("%d\n", held ? 1 : 0);
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        return 0;
    }
    if (is(HelperProcess::HoldAlone)) {
#ifdef Q_OS_WIN
        const HANDLE handle = ::CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ, 0,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        const bool held = handle != INVALID_HANDLE_VALUE;
#else
        // Told of the lease's break by SIGIO, which would end the helper: it keeps its lease instead,
        // until its input closes (the system's own limit, lease-break-time, is far longer than a test).
        std::signal(SIGIO, SIG_IGN);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
#ifdef F_SETLEASE
        const bool held = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
#else
        const bool held = false; // no leases on this system
#endif
#endif
        std::printf("%d\n", held ? 1 : 0);
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        return 0;
    }
    if (is(HelperProcess::Hold)) {
        QFile file(path);
        const bool writing = argc >= 4 && std::strcmp(argv[3], "write") == 0;
        const bool held = file.open(writing ? QIODevice::ReadWrite : QIODevice::ReadOnly);
        std::printf("%d\n", held ? 1 : 0);
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        return 0;
    }
    if (is(HelperProcess::TryHold)) {
        sostavo::TableFamilyLock probe;
        return probe.acquire({QFileInfo(path).filesystemAbsoluteFilePath()}, {}).outcome ==
                       sostavo::TableFamilyLock::Outcome::Locked
                   ? 0
                   : 1;
    }
    std::unique_ptr<sostavo::RunJournal> journal =
        sostavo::RunJournal::create(path, QStringLiteral("run"), {});
    journal->flush();
    std::fflush(nullptr);
    std::_Exit(0); // dies with the journal open, as a killed run would
}

// Each test starts with a data location of its own, empty, whether the tests run one per process
// (ctest) or all in one (under wine): no test sees another's journals.
class FreshDataHome : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override
    {
        m_dataHome =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/sostavo-test-data-XXXXXX"));
        if (m_dataHome->isValid())
            qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome->path()));
    }
    void OnTestEnd(const ::testing::TestInfo&) override { m_dataHome.reset(); }

    std::unique_ptr<QTemporaryDir> m_dataHome;
};

} // namespace

int main(int argc, char** argv)
{
    if (const int helper = runHelperProcess(argc, argv); helper >= 0)
        return helper;
    // Tests never need a display; test discovery runs the program without ctest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The run journals go to the user's data location: never the real one from a test. Programs
    // the tests start inherit the same folder.
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshDataHome);
    return RUN_ALL_TESTS();
}

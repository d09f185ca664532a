#pragma once
// Where a test needs a second process and the system has no fork (Windows): the test program
// started again with a helper's first argument, which does one small job and ends
// (runHelperProcess, called first thing by test_main.cpp).
//   Hold FILE write|read  opens FILE (for writing, or reading) and keeps it open: prints "1" when
//                         it holds it, "0" when it cannot, then waits for its input to close
//   TryHold FILE          exits 0 when it could hold FILE alone (nobody else has it open)
//   HoldAlone FILE        keeps every other program from opening FILE while it holds it (a write
//                         lease on POSIX systems, as Samba takes for a Windows client; no sharing at
//                         all on Windows): prints "1" when it holds it, "0" when it cannot, then
//                         waits for its input to close
//   DeadRun FOLDER        starts a run journal on FOLDER, makes it durable and dies without ending it
//   HoldTable FILE        holds the family of the table FILE as a run does (TableFamilyHold.h):
//                         prints "1" when it holds it, "0" when it cannot, then waits for its input
//                         to close
#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace sostavo::test
{

class HelperProcess
{
  public:
    enum Job { Hold, TryHold, DeadRun, HoldAlone, HoldTable };

    static QString argument(Job job)
    {
        switch (job) {
        case Hold:
            return QStringLiteral("--helper-hold");
        case TryHold:
            return QStringLiteral("--helper-try-hold");
        case DeadRun:
            return QStringLiteral("--helper-dead-run");
        case HoldAlone:
            return QStringLiteral("--helper-hold-alone");
        case HoldTable:
            return QStringLiteral("--helper-hold-table");
        }
        return {};
    }

    HelperProcess(Job job, const QStringList& arguments)
    {
        m_process.start(QCoreApplication::applicationFilePath(), QStringList{argument(job)} + arguments);
        m_process.waitForStarted(60000);
    }
    ~HelperProcess() { finish(); }
    qint64 pid() const { return m_process.processId(); }
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // The first line the helper printed, waiting for it as long as the helper lives.
    QString readyLine()
    {
        while (!m_process.canReadLine() && m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(60000);
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    // Closes the helper's input and waits for it to end; its exit code.
    int finish()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            m_process.waitForFinished(60000);
        }
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    // Runs a helper to its end; its exit code.
    static int run(Job job, const QStringList& arguments)
    {
        HelperProcess helper(job, arguments);
        return helper.finish();
    }

  private:
    QProcess m_process;
};

} // namespace sostavo::test

#pragma once
// Runs the built programs (sostavo-run, the window) as a user would, and collects what they printed.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <stdexcept>

namespace sostavo::test
{

struct ToolResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// A data location of its own, for one case of a test, while it lives: the journals the cases before
// it left unfinished are not seen (they would keep new work off any folder whose tables hold their
// spans, as a fresh copy of the same tables does).
class OwnDataHome
{
  public:
    OwnDataHome() : m_previous(qgetenv("XDG_DATA_HOME"))
    {
        if (!m_dir.isValid())
            throw std::runtime_error("no temporary folder for the data location");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path()));
    }
    ~OwnDataHome() { qputenv("XDG_DATA_HOME", m_previous); }
    OwnDataHome(const OwnDataHome&) = delete;
    OwnDataHome& operator=(const OwnDataHome&) = delete;

  private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

// Runs a built program of the project and waits for it to end.
inline ToolResult
runProgram(const QString& program, const QStringList& arguments,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    if (!QFileInfo::exists(program))
        throw std::runtime_error("not built: " + program.toStdString());
    QProcess process;
    process.setProcessEnvironment(environment);
    // Under wine, starting a process now and then fails for a moment when many run side by side;
    // a start that failed is tried again, a program that started is never run twice.
    for (int attempt = 0;; ++attempt) {
        process.start(program, arguments);
        if (process.waitForStarted(30000))
            break;
        if (process.error() != QProcess::FailedToStart || attempt == 4)
            throw std::runtime_error(program.toStdString() +
                                     " did not start: " + process.errorString().toStdString());
        QThread::msleep(200);
    }
    if (!process.waitForFinished(60000) && process.state() != QProcess::NotRunning)
        throw std::runtime_error(program.toStdString() +
                                 " did not finish: " + process.errorString().toStdString());
    QString out = QString::fromUtf8(process.readAllStandardOutput());
    QString err = QString::fromUtf8(process.readAllStandardError());
#ifdef Q_OS_WIN
    // Printed as text: Windows ends its lines with CR LF.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    err.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, out, err};
}

inline ToolResult runTool(const QStringList& arguments,
                          const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    return runProgram(QStringLiteral(SOSTAVO_TOOLS_DIR "/sostavo-run" SOSTAVO_EXE_SUFFIX), arguments,
                      environment);
}

} // namespace sostavo::test

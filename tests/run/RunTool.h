#pragma once
// Runs the built programs (sostavo-run, the window) as a user would, and collects what they printed.
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

#include <stdexcept>

namespace sostavo::test
{

struct ToolResult {
    int exitCode = -1;
    QString out;
    QString err;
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

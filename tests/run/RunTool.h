#pragma once
// Runs the built sostavo-run as a user would, and collects what it printed.
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace sostavo::test
{

struct ToolResult {
    int exitCode = -1;
    QString out;
    QString err;
};

inline ToolResult runTool(const QStringList& arguments,
                          const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    const QString program = QStringLiteral(SOSTAVO_TOOLS_DIR "/sostavo-run" SOSTAVO_EXE_SUFFIX);
    if (!QFileInfo::exists(program))
        throw std::runtime_error("sostavo-run is not built: " + program.toStdString());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        throw std::runtime_error("sostavo-run did not finish");
    QString out = QString::fromUtf8(process.readAllStandardOutput());
    QString err = QString::fromUtf8(process.readAllStandardError());
#ifdef Q_OS_WIN
    // Printed as text: Windows ends its lines with CR LF.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    err.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, out, err};
}

} // namespace sostavo::test

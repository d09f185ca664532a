// sostavo-run: the replacement run without the window, for scripts and checks on a copy of a
// database, and the commands on the runs kept for a folder. `sostavo-run --help` prints the
// options (CommandLine.cpp); the exit status is 0 done, 1 refused or stopped by an error, 2 a
// wrong command line.
#include "CodesInUseCommand.h"
#include "CommandLine.h"
#include "CommandLinePasswords.h"
#include "FolderCheck.h"
#include "HeadlessRun.h"
#include "JournalCommands.h"
#include "data/platform/Processor.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace sostavo::cli;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sostavo-run"));

    if (const QString problem = sostavo::processorProblem(); !problem.isEmpty()) {
        QTextStream(stderr) << problem << Qt::endl;
        return ExitRefused;
    }
    const CommandLine line = parseCommandLine(QCoreApplication::arguments().mid(1));
    // Every command on a folder checks it first, in the words of the command line.
    if (line.command != CommandLine::Command::Usage && line.command != CommandLine::Command::Help) {
        if (const QString problem = dbFolderProblem(line.folder); !problem.isEmpty()) {
            QTextStream(stderr) << problem << Qt::endl;
            return ExitRefused;
        }
    }
    // The password file is read before anything else is done: one that cannot be used stops the
    // command with nothing opened.
    std::shared_ptr<CommandLinePasswords> passwords;
    if (line.command != CommandLine::Command::Usage && line.command != CommandLine::Command::Help) {
        QString error;
        passwords = CommandLinePasswords::create(line.passwordFile, error);
        if (!passwords) {
            QTextStream(stderr) << error << Qt::endl;
            return ExitRefused;
        }
    }
    switch (line.command) {
    case CommandLine::Command::Usage: {
        QTextStream err(stderr);
        if (!line.error.isEmpty())
            err << "sostavo-run: " << line.error << "\n\n";
        err << usageText();
        return ExitUsage;
    }
    case CommandLine::Command::Help:
        QTextStream(stdout) << usageText();
        return ExitDone;
    case CommandLine::Command::Run:
        return runReplacementCommand(line, passwords);
    case CommandLine::Command::Recover:
        return recoverCommand(line.folder);
    case CommandLine::Command::Undo:
        return undoCommand(line.folder);
    case CommandLine::Command::Archive:
        return archiveCommand(line.folder, line.journalId, line.confirmed);
    case CommandLine::Command::History:
        return historyCommand(line.folder, line.changesFile, passwords);
    case CommandLine::Command::CodesInUse:
        return codesInUseCommand(line.folder, passwords);
    }
    return ExitUsage;
}

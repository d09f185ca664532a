#include "JournalCommands.h"

#include "CommandLine.h"

#include <QTextStream>

namespace sostavo::cli
{

namespace
{

int notYetAvailable(const char* option)
{
    QTextStream(stderr)
        << QStringLiteral("L'opzione --%1 non è ancora disponibile.").arg(QLatin1String(option)) << Qt::endl;
    return ExitRefused;
}

} // namespace

int recoverCommand(const QString&)
{
    return notYetAvailable("recover");
}

int undoCommand(const QString&)
{
    return notYetAvailable("undo");
}

int historyCommand(const QString&)
{
    return notYetAvailable("history");
}

} // namespace sostavo::cli

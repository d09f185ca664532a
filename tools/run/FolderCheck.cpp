#include "FolderCheck.h"

#include "data/platform/FileChecks.h"

#include <QDir>
#include <QFileInfo>

namespace sostavo::cli
{

QString dbFolderProblem(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return {};
    const QString nativeFolder = QDir::toNativeSeparators(folder);
    // A folder above it that may not be searched hides it: say so, not that it is missing.
    if (accessDenied(folder))
        return QStringLiteral("Accesso alla cartella \"%1\" indicata con --db negato.").arg(nativeFolder);
    if (info.exists())
        return QStringLiteral("Il percorso \"%1\" indicato con --db non è una cartella.").arg(nativeFolder);
    return QStringLiteral("La cartella \"%1\" indicata con --db non esiste.").arg(nativeFolder);
}

} // namespace sostavo::cli

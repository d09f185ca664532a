/*
 * Picks a starting folder from the platform's standard paths.
 */
#include "ui/UserFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace sostavo
{

QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt may name a documents folder that was never created.
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

} // namespace sostavo

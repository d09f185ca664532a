#include "data/ChangeListTarget.h"

#include "data/journal/RunJournal.h"
#include "data/platform/FileChecks.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace sostavo
{

namespace
{

namespace fs = std::filesystem;

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

fs::path fsPath(const QString& path)
{
    return QFileInfo(path).filesystemAbsoluteFilePath();
}

// Whether a and b are the same file or folder (same device and inode, links followed). False
// when either cannot be reached.
bool sameFile(const QString& a, const QString& b)
{
    std::error_code error;
    return fs::equivalent(fsPath(a), fsPath(b), error) && !error;
}

// The entry of folder that is the same file as path, links followed; empty when none is.
QString entrySameAs(const QString& path, const QString& folder)
{
    const QDir dir(folder);
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (sameFile(path, dir.filePath(entry)))
            return dir.filePath(entry);
    }
    return {};
}

} // namespace

QString changeListTargetProblem(const QString& path, const QString& dataFolder)
{
    const QFileInfo target(path);
    if (target.isDir())
        return QStringLiteral("Il file delle modifiche \"%1\" è una cartella: indicare il nome di un file.")
            .arg(native(path));
    // A FIFO or a device would be expected to receive the list, which a rename cannot give it.
    if (target.exists() && !target.isFile())
        return QStringLiteral("Impossibile scrivere il file delle modifiche: %1.")
            .arg(regularFileProblem(path));

    const QString folder = target.absolutePath();
    const QString journals = journalFolder();
    if (sameFile(folder, dataFolder))
        return QStringLiteral("Il file delle modifiche \"%1\" non può stare nella cartella delle tabelle "
                              "(\"%2\"): indicarne uno in un'altra cartella.")
            .arg(native(path), native(dataFolder));
    if (sameFile(folder, journals))
        return QStringLiteral(
                   "Il file delle modifiche \"%1\" non può stare nella cartella dei giornali delle "
                   "modifiche (\"%2\"): indicarne uno in un'altra cartella.")
            .arg(native(path), native(journals));
    if (!target.exists())
        return {};
    if (const QString table = entrySameAs(path, dataFolder); !table.isEmpty())
        return QStringLiteral(
                   "Il file delle modifiche \"%1\" è un collegamento al file \"%2\" della cartella "
                   "delle tabelle: indicarne uno in un'altra cartella.")
            .arg(native(path), native(table));
    if (const QString journal = entrySameAs(path, journals); !journal.isEmpty())
        return QStringLiteral("Il file delle modifiche \"%1\" è un collegamento al giornale delle modifiche "
                              "\"%2\": indicarne uno in un'altra cartella.")
            .arg(native(path), native(journal));
    return {};
}

} // namespace sostavo

#include "data/changes/ChangeListTarget.h"

#include "data/journal/JournalFormat.h"
#include "data/journal/RunJournal.h"
#include "data/paradox/HeaderProbe.h"
#include "data/paradox/TableFamily.h"
#include "data/platform/FileChecks.h"
#include "data/platform/FileIdentity.h"
#include "data/platform/FileIo.h"
#include "data/platform/SystemErrors.h"
#include "data/platform/SystemFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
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

// What the existing file at path holds when it is a table's or a journal's, or cannot be read to
// tell: the reason not to put a list in its place; empty for any other file. Opened without
// waiting, and only when it is a regular file.
QString contentProblem(const QString& path)
{
    int systemError = 0;
    const int fd = openForReading(path, systemError);
    if (fd < 0) {
        if (meansMissing(systemError))
            return {};
        return QStringLiteral(
                   "Il file delle modifiche \"%1\" c'è già e non si può leggere per controllare che "
                   "cosa contiene (%2): non viene sostituito. Indicarne un altro.")
            .arg(native(path), meansInUse(systemError) ? QStringLiteral("è in uso da un altro programma")
                                                       : systemErrorMessage(systemError));
    }
    QString problem = openFileProblem(fd, path);
    if (!problem.isEmpty()) {
        closeDescriptor(fd);
        return QStringLiteral("Impossibile scrivere il file delle modifiche: %1.").arg(problem);
    }
    constexpr int Probe = std::max(paradox::ParadoxHeaderProbe, journal::FileHeaderSize);
    QByteArray start(Probe, Qt::Uninitialized);
    QString reason;
    const std::int64_t read = fileIo().readAt(fd, 0, start.data(), Probe, reason);
    const std::int64_t size = fileIo().size(fd, reason);
    closeDescriptor(fd);
    start.truncate(static_cast<qsizetype>(std::max<std::int64_t>(read, 0)));
    if (read < 0)
        return QStringLiteral(
                   "Il file delle modifiche \"%1\" c'è già e non si può leggere per controllare che "
                   "cosa contiene: non viene sostituito. Indicarne un altro.")
            .arg(native(path));
    if (paradox::hasParadoxHeader(start, size))
        return QStringLiteral("Il file \"%1\" è una tabella Paradox (o un suo indice), non un elenco delle "
                              "modifiche: non viene sostituito. Indicare un altro file.")
            .arg(native(path));
    QString journalProblem;
    if (journal::parseHeader(start, journalProblem) || !journalProblem.isEmpty())
        return QStringLiteral("Il file \"%1\" è un giornale delle modifiche, non un elenco delle modifiche: "
                              "non viene sostituito. Indicare un altro file.")
            .arg(native(path));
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
    // Whatever folder the path names (the tables' folder may be reached through another mount,
    // where no identity gives it away), a list never takes a name of the tables' files.
    if (isParadoxFileName(path))
        return QStringLiteral("Il file delle modifiche \"%1\" ha il nome di un file delle tabelle Paradox "
                              "(.%2): indicarne uno con un altro nome, per esempio modifiche.tsv.")
            .arg(native(path), target.suffix());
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
    // And whatever it is called, a table's or a journal's bytes are never replaced.
    return contentProblem(path);
}

} // namespace sostavo

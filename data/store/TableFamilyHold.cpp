/*
 * Takes the files of one table's family together and turns each refusal into an Italian message
 * carried by StoreError. holdTableFamily lists the family, refuses anything that is not a plain
 * file, asks the lock for the family and the folder's lock files in one call, then maps the
 * outcome to a message or to a returned HeldFamily. readHeldTable works on that result: it reads
 * the table through the descriptor already held, so it must run while the lock lives.
 */
#include "data/store/TableFamilyHold.h"

#include "data/Errors.h"
#include "data/FolderHolders.h"
#include "data/paradox/TableFamily.h"
#include "data/platform/FileChecks.h"
#include "data/platform/FileIdentity.h"
#include "data/platform/FileIo.h"
#include "data/platform/SystemErrorTable.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>

namespace sostavo
{

namespace
{

// Keeps order and count, so index i in the result is still index i in the list given;
// holdTableFamily relies on this to get back from a path to its file name.
std::vector<std::filesystem::path> toPaths(const QStringList& files)
{
    std::vector<std::filesystem::path> paths;
    for (const QString& file : files)
        paths.push_back(QFileInfo(file).filesystemAbsoluteFilePath());
    return paths;
}

QString errorText(int systemError)
{
    return QString::fromUtf8(systemErrorText(systemError));
}

// Adds the final stop itself, so a cause comes without one. It never returns, which is why the
// refusal cases in the switch below need no break.
[[noreturn]] void fail(const QString& tableName, const QString& cause)
{
    throw StoreError(QStringLiteral("Tabella \"%1\": %2.").arg(tableName, cause));
}

const QString CloseAndRetry = QStringLiteral("chiudere il gestionale su tutti i computer e riprovare");

// "la tabella è in uso da un'altra finestra di Sostavo (processo 812; file "…" bloccato): …", when
// another Sostavo program holds tables of the folder; empty otherwise.
QString heldBySostavo(const QString& tableFile, const QString& file)
{
    // The lookup is by folder, not by file: a program holding another table of the same folder is
    // reported too.
    const std::optional<FolderHolder> holder = otherHolderOf(QFileInfo(tableFile).absolutePath());
    if (!holder)
        return {};
    const QString who = holder->program == QLatin1String("sostavo")
                            ? QStringLiteral("un'altra finestra di Sostavo")
                        : holder->program == QLatin1String("sostavo-run")
                            ? QStringLiteral("sostavo-run")
                            : QStringLiteral("un altro programma di Sostavo (%1)").arg(holder->program);
    return QStringLiteral("la tabella è in uso da %1 (processo %2; file \"%3\" bloccato): attendere che "
                          "finisca quello che sta facendo e riprovare")
        .arg(who, QString::number(holder->pid), file);
}

} // namespace

HeldFamily holdTableFamily(const QString& tableFile, const QString& tableName)
{
    // Every throw below destroys this local, and with it the lock object and the folder mark if
    // already set.
    HeldFamily held;
    held.files = tableFamilyFiles(tableFile);
    // Every file held is a plain file: a folder with the table's name, or a FIFO or a device
    // among its files, is refused before anything is opened.
    for (const QString& file : std::as_const(held.files)) {
        if (const QString problem = regularFileProblem(file); !problem.isEmpty())
            fail(tableName, problem);
    }
    const QStringList lockFiles = directoryLockFiles(QFileInfo(tableFile).absolutePath());
    const std::vector<std::filesystem::path> familyPaths = toPaths(held.files);
    const std::vector<std::filesystem::path> lockPaths = toPaths(lockFiles);
    held.lock = std::make_unique<TableFamilyLock>();
    const TableFamilyLock::Result result = held.lock->acquire(familyPaths, lockPaths);

    // The lock reports a path, the messages need a name: the family is searched first, then the
    // lock files. With no match the name stays empty.
    QString file;
    for (std::size_t i = 0; i < familyPaths.size() && file.isEmpty(); ++i)
        if (familyPaths[i] == result.file)
            file = QDir::toNativeSeparators(held.files[static_cast<qsizetype>(i)]);
    for (std::size_t i = 0; i < lockPaths.size() && file.isEmpty(); ++i)
        if (lockPaths[i] == result.file)
            file = QDir::toNativeSeparators(lockFiles[static_cast<qsizetype>(i)]);

    switch (result.outcome) {
    case TableFamilyLock::Outcome::Locked:
        // Marked only once the lock is obtained, so a refused attempt leaves no mark on the
        // folder.
        held.folderMark = markFolderHeld(QFileInfo(tableFile).absolutePath());
        // What was opened is checked too: a file may have been replaced since it was looked at.
        for (qsizetype i = 0; i < held.files.size(); ++i) {
            const QString problem =
                openFileProblem(held.lock->descriptor(static_cast<std::size_t>(i)), held.files[i]);
            if (!problem.isEmpty())
                fail(tableName, problem);
        }
        break;
    case TableFamilyLock::Outcome::InUse:
        // Asked first because the advice differs: wait for the other Sostavo program to finish,
        // rather than close the gestionale everywhere.
        if (const QString sostavo = heldBySostavo(tableFile, file); !sostavo.isEmpty())
            fail(tableName, sostavo);
        fail(tableName, QStringLiteral("la tabella è in uso da un altro programma (file \"%1\" bloccato): %2")
                            .arg(file, CloseAndRetry));
    case TableFamilyLock::Outcome::LockFileHeld:
        fail(tableName,
             QStringLiteral("il gestionale sta usando la cartella dei dati (file \"%1\" bloccato): %2")
                 .arg(file, CloseAndRetry));
    case TableFamilyLock::Outcome::TableReadOnly:
        fail(tableName,
             QStringLiteral("impossibile scrivere nel file \"%1\": accesso in scrittura negato (%2)")
                 .arg(file, errorText(result.systemError)));
    case TableFamilyLock::Outcome::CannotOpen:
        fail(tableName, QStringLiteral("impossibile aprire il file \"%1\" (%2)")
                            .arg(file, errorText(result.systemError)));
    }
    return held;
}

QByteArray readHeldTable(const HeldFamily& family, const QString& tableName)
{
    // Descriptor 0 belongs to files.first(), the table file itself.
    const int fd = family.lock->descriptor(0);
    const QString path = QDir::toNativeSeparators(family.files.first());
    const auto unreadable = [&] {
        throw JournalAccessError(
            QStringLiteral("Tabella \"%1\": impossibile leggere il file \"%2\".").arg(tableName, path));
    };
    QString reason;
    std::int64_t size = fileIo().size(fd, reason);
    // When the descriptor gives no size, the one found through the path stands in; the reads below
    // then test it from both sides.
    if (size < 0)
        size = QFileInfo(family.files.first()).size();
    // Checked before the buffer is allocated: 2^40 bytes (1 TiB) still passes, one byte more is
    // refused.
    if (size < 0 || size > (std::int64_t{1} << 40))
        unreadable();
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    // A short read counts as a failure, since the buffer starts uninitialized and its tail would
    // hold arbitrary bytes.
    if (fileIo().readAt(fd, 0, bytes.data(), size, reason) != size)
        unreadable();
    // Nothing past the size told: a size that was wrong would give part of the table for the whole
    // (no other program writes the file while it is held).
    if (char past = 0; fileIo().readAt(fd, size, &past, 1, reason) != 0)
        unreadable();
    return bytes;
}

} // namespace sostavo

/*
 * Turns the single system calls of SystemFile.h into whole operations with a readable error. Reads
 * and writes loop until the request is done, the file ends or a call fails. The other methods pass
 * one call on and translate its error code. makeFolders goes through the installed FileIo for its
 * flushes, so a replacement sees those too, while writeBackInPieces calls the system directly.
 */
#include "data/platform/FileIo.h"

#include "data/YieldHook.h"
#include "data/platform/FileIdentity.h"
#include "data/platform/SystemErrorTable.h"
#include "data/platform/SystemErrors.h"
#include "data/platform/SystemFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace sostavo
{

namespace
{

FileIo systemIo;
// Not owned: the installed object must outlive its use, until setFileIo replaces it or is given
// nullptr.
FileIo* installed = nullptr;

// Written back in pieces of this size: a few milliseconds of the disk's time each.
constexpr std::int64_t WriteBackPiece = 2 << 20;

} // namespace

FileIo& fileIo()
{
    return installed ? *installed : systemIo;
}

void setFileIo(FileIo* io)
{
    installed = io;
}

std::int64_t FileIo::writeAt(int descriptor, std::int64_t offset, const char* data, std::int64_t size,
                             QString& error)
{
    std::int64_t done = 0;
    while (done < size) {
        int systemError = 0;
        const std::int64_t n = writeSomeAt(descriptor, offset + done, data + done, size - done, systemError);
        if (n < 0) {
            error = systemErrorMessage(systemError);
            // Bytes already written are reported even though the write failed. If 4 of 10 bytes
            // went out before the error, the result is 4 with error set; -1 means that nothing was
            // written. Callers must compare the result with size.
            return done > 0 ? done : -1;
        }
        // A write that makes no progress would otherwise repeat forever.
        if (n == 0) {
            error = QStringLiteral("scrittura incompleta");
            return done;
        }
        done += n;
    }
    return done;
}

bool FileIo::sync(int descriptor, QString& error)
{
    int systemError = 0;
    if (syncToDisk(descriptor, systemError))
        return true;
    error = QString::fromUtf8(systemErrorText(systemError));
    return false;
}

bool FileIo::syncFolder(const QString& folder, QString& error)
{
    int systemError = 0;
    if (syncFolderEntries(folder, systemError))
        return true;
    error = systemErrorMessage(systemError);
    return false;
}

bool makeFolders(const QString& folder, QString& error)
{
    // The missing folders, from the innermost out.
    QStringList missing;
    for (QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()); !QFileInfo(path).exists();) {
        missing << path;
        const QString parent = QFileInfo(path).absolutePath();
        // A root is its own parent, so the climb ends here when even the root does not exist.
        if (parent == path)
            break;
        path = parent;
    }
    // The list runs from the innermost folder out, so it is walked backwards: with only /a
    // present, /a/b is made before /a/b/c.
    for (auto it = missing.crbegin(); it != missing.crend(); ++it) {
        // Another program may make the same folder meanwhile: a folder there is all that counts.
        if (!QDir().mkdir(*it) && !QFileInfo(*it).isDir()) {
            error =
                QStringLiteral("impossibile creare la cartella \"%1\"").arg(QDir::toNativeSeparators(*it));
            return false;
        }
        // Done also when another program made the folder, since nothing shows that its entry is
        // durable yet.
        if (!fileIo().syncFolder(QFileInfo(*it).absolutePath(), error))
            return false;
    }
    // An ordinary file at this path exists, so the climb finds nothing missing; it is caught here.
    if (!QFileInfo(folder).isDir()) {
        error = QStringLiteral("\"%1\" non è una cartella").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    return true;
}

std::int64_t FileIo::readAt(int descriptor, std::int64_t offset, char* data, std::int64_t size,
                            QString& error)
{
    std::int64_t done = 0;
    while (done < size) {
        int systemError = 0;
        const std::int64_t n = readSomeAt(descriptor, offset + done, data + done, size - done, systemError);
        if (n < 0) {
            error = systemErrorMessage(systemError);
            // Unlike writeAt, a failure discards the count of bytes read before it, although data
            // may already be partly filled.
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

std::int64_t FileIo::size(int descriptor, QString& error)
{
    int systemError = 0;
    const std::int64_t bytes = descriptorSize(descriptor, systemError);
    if (bytes < 0)
        error = systemErrorMessage(systemError);
    return bytes;
}

bool FileIo::rename(const QString& from, const QString& to, QString& error)
{
    int systemError = 0;
    if (renameFile(from, to, systemError))
        return true;
    error = systemErrorMessage(systemError);
    return false;
}

void writeBackInPieces(int descriptor, std::int64_t from, std::int64_t to)
{
    // The last piece is cut to the range: 5 MiB from offset 0 go as 2, 2 and 1 MiB. An empty range
    // does nothing.
    for (std::int64_t offset = from; offset < to; offset += WriteBackPiece) {
        if (!writeBackRange(descriptor, offset, std::min(WriteBackPiece, to - offset)))
            return; // the system has no such call
        yieldNow();
    }
}

} // namespace sostavo

/*
 * Does positioned reads and writes, flushes and early write-back on raw file descriptors, for
 * Windows and POSIX systems. Writes and flushes are virtual methods reached through fileIo(),
 * which returns the installed object or else the built-in one; readAt and writeBackInPieces are
 * free functions that bypass that replacement. Failures come back as return values, with a message
 * where there is an error parameter.
 */
#include "data/FileIo.h"

#include "data/SystemErrors.h"
#include "data/TableFamilyLock.h"
#include "data/YieldHook.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace sostavo
{

namespace
{

FileIo systemIo;
// Not owned: setFileIo only stores the pointer, so the object must live until another one, or
// nullptr, is installed.
FileIo* installed = nullptr;

// Written back in pieces of this size: a few milliseconds of the disk's time each.
constexpr std::int64_t WriteBackPiece = 2 << 20;

QString errnoText(int error)
{
    return systemErrorMessage(error);
}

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
#ifdef Q_OS_WIN
        if (::_lseeki64(descriptor, offset + done, SEEK_SET) < 0) {
            error = errnoText(errno);
            return -1;
        }
        const int n = ::_write(descriptor, data + done, static_cast<unsigned>(size - done));
#else
        const ssize_t n = ::pwrite(descriptor, data + done, static_cast<size_t>(size - done),
                                   static_cast<off_t>(offset + done));
#endif
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errnoText(errno);
            // A write that fails after some progress returns the count so far with error set, so
            // callers compare the result with size: 4096 of 8192 bytes, then a full disk, gives
            // 4096.
            return done > 0 ? done : -1;
        }
        // Zero bytes without an error could repeat forever, so the loop ends here.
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
    error = QString::fromLocal8Bit(systemErrorText(systemError));
    return false;
}

bool FileIo::syncFolder(const QString& folder, QString& error)
{
#ifdef Q_OS_WIN
    (void)folder;
    (void)error;
    return true;
#else
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = errnoText(errno);
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    // errno is read before close, which may overwrite it.
    if (!synced)
        error = errnoText(errno);
    ::close(fd);
    return synced;
#endif
}

std::int64_t readAt(int descriptor, std::int64_t offset, char* data, std::int64_t size)
{
    std::int64_t done = 0;
    while (done < size) {
#ifdef Q_OS_WIN
        if (::_lseeki64(descriptor, offset + done, SEEK_SET) < 0)
            return -1;
        const int n = ::_read(descriptor, data + done, static_cast<unsigned>(size - done));
#else
        const ssize_t n = ::pread(descriptor, data + done, static_cast<size_t>(size - done),
                                  static_cast<off_t>(offset + done));
#endif
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        // End of file is no error: the count is 0 when offset lies at or past it.
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

void writeBackInPieces(int descriptor, std::int64_t from, std::int64_t to)
{
#ifdef Q_OS_LINUX
    // From 0 to 5 MiB the pieces are 2, 2 and 1 MiB; an empty range makes none.
    for (std::int64_t offset = from; offset < to; offset += WriteBackPiece) {
        const std::int64_t length = std::min(WriteBackPiece, to - offset);
        // Only an interrupted call is repeated; after another failure the loop moves on to the
        // next piece.
        while (::sync_file_range(descriptor, static_cast<off64_t>(offset), static_cast<off64_t>(length),
                                 SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                     SYNC_FILE_RANGE_WAIT_AFTER) != 0 &&
               errno == EINTR) {
        }
        yieldNow();
    }
#else
    (void)descriptor;
    (void)from;
    (void)to;
#endif
}

} // namespace sostavo

// The POSIX branch of the file calls: open, pread, pwrite, fsync on the folder, sync_file_range.
#include "data/platform/SystemFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace sostavo
{

int openReadWrite(const QString& path, bool createNew, int& systemError)
{
    // O_EXCL makes the check and the creation one step: an existing name fails with EEXIST instead
    // of being opened. The mode 0600 counts only when O_CREAT is given.
    const int flags = O_RDWR | O_CLOEXEC | (createNew ? O_CREAT | O_EXCL : 0);
    int fd;
    do
        fd = ::open(QFile::encodeName(path).constData(), flags, 0600);
    while (fd < 0 && errno == EINTR);
    systemError = fd < 0 ? errno : 0;
    return fd;
}

bool meansAlreadyExists(int systemError)
{
    return systemError == EEXIST;
}

// O_NOCTTY keeps a path that names a terminal from becoming this process's controlling terminal.
int openForReading(const QString& path, int& systemError)
{
    // O_NONBLOCK only changes how the open itself behaves for a regular file: reads block as usual.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd;
    do
        fd = ::open(QFile::encodeName(path).constData(), flags);
    while (fd < 0 && errno == EINTR);
    systemError = fd < 0 ? errno : 0;
    return fd;
}

bool meansMissing(int systemError)
{
    return systemError == ENOENT;
}

// POSIX lets EAGAIN and EWOULDBLOCK differ, so both are tested even where they are the same
// number.
bool meansInUse(int systemError)
{
    // A lease makes a non-blocking open fail with EWOULDBLOCK until its holder lets it go.
    return systemError == EAGAIN || systemError == EWOULDBLOCK || systemError == EBUSY ||
           systemError == ETXTBSY;
}

void closeDescriptor(int descriptor) noexcept
{
    ::close(descriptor);
}

std::int64_t writeSomeAt(int descriptor, std::int64_t offset, const char* data, std::int64_t size,
                         int& systemError)
{
    for (;;) {
        // size must not be negative, as the cast would turn it into a huge count. A short count
        // goes back to the caller: if 1000 of 4096 bytes are written, the other 3096 need another
        // call at offset + 1000.
        const ssize_t n = ::pwrite(descriptor, data, static_cast<size_t>(size), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        systemError = n < 0 ? errno : 0;
        return n;
    }
}

std::int64_t readSomeAt(int descriptor, std::int64_t offset, char* data, std::int64_t size, int& systemError)
{
    for (;;) {
        // Like pwrite, pread leaves the descriptor's position alone; a result of 0 is the end of
        // the file and sets no error.
        const ssize_t n = ::pread(descriptor, data, static_cast<size_t>(size), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        systemError = n < 0 ? errno : 0;
        return n;
    }
}

std::int64_t descriptorSize(int descriptor, int& systemError)
{
    struct stat status;
    if (::fstat(descriptor, &status) != 0) {
        systemError = errno;
        return -1;
    }
    systemError = 0;
    return static_cast<std::int64_t>(status.st_size);
}

bool syncFolderEntries(const QString& folder, int& systemError)
{
    // A folder can only be opened for reading, which is enough for fsync; O_DIRECTORY refuses
    // anything else at the path.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        systemError = errno;
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    // errno is kept before close, which could overwrite it.
    systemError = synced ? 0 : errno;
    ::close(fd);
    return synced;
}

bool renameFile(const QString& from, const QString& to, int& systemError)
{
    // Qt renames without replacing (renameat2's RENAME_NOREPLACE, or a link and an unlink), and
    // keeps only its text of the system's error: EEXIST when the new name is taken, else EIO.
    if (QFile::rename(from, to)) {
        systemError = 0;
        return true;
    }
    // The code is worked out after the failure by looking at the new name, so a missing source
    // also comes out as EIO when that name is free.
    systemError = QFileInfo::exists(to) ? EEXIST : EIO;
    return false;
}

bool syncToDisk(int descriptor, int& systemError)
{
#ifdef __linux__
    // fdatasync leaves out metadata not needed to read the data back, such as the modification
    // time, but still writes a changed file size.
    const int result = ::fdatasync(descriptor);
#else
    const int result = ::fsync(descriptor);
#endif
    systemError = result == 0 ? 0 : errno;
    return result == 0;
}

bool writeBackRange(int descriptor, std::int64_t offset, std::int64_t length)
{
#ifdef __linux__
    // This writes neither metadata nor the disk's own cache, so durability still takes syncToDisk.
    // The true below says that the system has the call, not that the write succeeded.
    while (::sync_file_range(descriptor, static_cast<off64_t>(offset), static_cast<off64_t>(length),
                             SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                 SYNC_FILE_RANGE_WAIT_AFTER) != 0 &&
           errno == EINTR) {
    }
    return true;
#else
    (void)descriptor;
    (void)offset;
    (void)length;
    return false;
#endif
}

void adviseHugePages(void* start, std::size_t length) noexcept
{
#ifdef __linux__
    constexpr std::uintptr_t Huge = std::uintptr_t{2} << 20;
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    // The start is rounded up and the end down to 2 MB, which the masks can do because Huge is a
    // power of two. A range from 3 MB to 9 MB gives 4 MB to 8 MB.
    const std::uintptr_t begin = (first + Huge - 1) & ~(Huge - 1);
    const std::uintptr_t end = (first + length) & ~(Huge - 1);
    // A range without a whole huge page is left alone: from 3 MB to 3.5 MB, begin is 4 MB and end
    // 2 MB, and the unsigned difference would wrap.
    if (end > begin)
        (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)start;
    (void)length;
#endif
}

} // namespace sostavo

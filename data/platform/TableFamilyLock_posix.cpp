// The POSIX branch of the table-family lock: whole-file open-file-description locks (see the
// header for why fcntl), and a BSD flock on top for programs that only look for that one. Where
// the system lacks OFD locks, flock stands in.
#include "data/platform/TableFamilyLock.h"

#include "data/SystemErrorTable.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sostavo
{

namespace
{

int openFile(const std::filesystem::path& path, int flags)
{
    for (;;) {
        // Never O_CREAT: a file that is not there is not created, least of all a lock file.
        // O_NONBLOCK: a lease another program holds (Samba's oplocks for a Windows client) makes
        // the open fail at once instead of waiting for the lease to be broken.
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0 || errno != EINTR)
            return fd;
    }
}

// Errors with which an open says that someone else holds the file.
bool openMeansInUse(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EBUSY || error == ETXTBSY;
}

// Errors with which a lock says the same.
bool lockMeansInUse(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EACCES;
}

bool meansNoWriteRight(int error)
{
    return error == EACCES || error == EROFS || error == EPERM;
}

// Locks the whole file (offset 0 to the end and beyond) without waiting.
bool lockWhole(int fd, bool exclusive)
{
#ifdef F_OFD_SETLK
    struct flock lock;
    std::memset(&lock, 0, sizeof lock); // l_pid must be 0 for OFD locks
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
#else
    return ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
#endif
}

// Whether anyone holds a lock anywhere in the file. Nothing is taken: the engine's own locking
// protocol on these files is not ours to join.
bool lockedByAnyone(int fd)
{
#ifdef F_OFD_GETLK
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    if (::fcntl(fd, F_OFD_GETLK, &lock) != 0)
        return false; // cannot tell: the check is an extra signal, not the guard
    return lock.l_type != F_UNLCK;
#else
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
#endif
}

} // namespace

TableFamilyLock::~TableFamilyLock()
{
    release();
}

TableFamilyLock::Result TableFamilyLock::acquire(const std::vector<std::filesystem::path>& familyFiles,
                                                 const std::vector<std::filesystem::path>& directoryLockFiles)
{
    release();
    const auto refuse = [this](Outcome outcome, const std::filesystem::path& file, int error) {
        release();
        return Result{outcome, file, error};
    };

    for (std::size_t i = 0; i < familyFiles.size(); ++i) {
        const std::filesystem::path& path = familyFiles[i];
        bool writable = true;
        int fd = openFile(path, O_RDWR);
        if (fd < 0) {
            const int error = errno;
            if (openMeansInUse(error))
                return refuse(Outcome::InUse, path, error);
            if (!meansNoWriteRight(error))
                return refuse(Outcome::CannotOpen, path, error);
            if (i == 0)
                return refuse(Outcome::TableReadOnly, path, error);
            // An index or memo file we may not write is never written: a shared lock still tells
            // whether a writer holds it.
            fd = openFile(path, O_RDONLY);
            if (fd < 0) {
                const int again = errno;
                return refuse(openMeansInUse(again) ? Outcome::InUse : Outcome::CannotOpen, path, again);
            }
            writable = false;
        }
        m_descriptors.push_back(fd);
        if (!lockWhole(fd, writable)) {
            const int error = errno;
            return refuse(lockMeansInUse(error) ? Outcome::InUse : Outcome::CannotOpen, path, error);
        }
        // And a BSD flock, which is all that some programs look for.
        if (::flock(fd, (writable ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            const int error = errno;
            return refuse(lockMeansInUse(error) ? Outcome::InUse : Outcome::CannotOpen, path, error);
        }
    }

    for (const std::filesystem::path& path : directoryLockFiles) {
        const int fd = openFile(path, O_RDONLY);
        if (fd < 0)
            continue; // gone meanwhile, or unreadable: the family locks above are the guard
        const bool held = lockedByAnyone(fd);
        ::close(fd);
        if (held)
            return refuse(Outcome::LockFileHeld, path, 0);
    }
    return Result{};
}

void TableFamilyLock::release() noexcept
{
    for (const int fd : m_descriptors)
        ::close(fd);
    m_descriptors.clear();
}

bool syncToDisk(int descriptor, int& systemError)
{
#ifdef __linux__
    const int result = ::fdatasync(descriptor);
#else
    const int result = ::fsync(descriptor);
#endif
    systemError = result == 0 ? 0 : errno;
    return result == 0;
}

std::string systemErrorText(int systemError)
{
    if (const char* italian = italianSystemErrorText(systemError))
        return italian;
    return std::strerror(systemError);
}

} // namespace sostavo

// The POSIX calls of the table-family lock: whole-file open-file-description locks (see the
// header for why fcntl), and a BSD flock on top for programs that only look for that one. Where
// the system lacks OFD locks, flock stands in.
#include "data/platform/TableFamilyLockCalls.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sostavo::lockcalls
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

// Locks the whole file (offset 0 to the end and beyond) without waiting.
bool lockRecords(int fd, bool exclusive)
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

int openFamilyFile(const std::filesystem::path& path, bool forWriting, int& systemError)
{
    const int fd = openFile(path, forWriting ? O_RDWR : O_RDONLY);
    systemError = fd < 0 ? errno : 0;
    return fd;
}

int lockWhole(int descriptor, bool exclusive)
{
    if (!lockRecords(descriptor, exclusive))
        return errno;
    // And a BSD flock, which is all that some programs look for.
    if (::flock(descriptor, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
        return errno;
    return 0;
}

void closeFamilyFile(int descriptor) noexcept
{
    ::close(descriptor);
}

bool lockFileHeld(const std::filesystem::path& path, int& systemError)
{
    systemError = 0;
    const int fd = openFile(path, O_RDONLY);
    if (fd < 0)
        return false; // gone meanwhile, or unreadable: the family locks are the guard
    const bool held = lockedByAnyone(fd);
    ::close(fd);
    return held;
}

bool openMeansInUse(int systemError)
{
    return systemError == EAGAIN || systemError == EWOULDBLOCK || systemError == EBUSY ||
           systemError == ETXTBSY;
}

bool lockMeansInUse(int systemError)
{
    return systemError == EAGAIN || systemError == EWOULDBLOCK || systemError == EACCES;
}

bool meansNoWriteRight(int systemError)
{
    return systemError == EACCES || systemError == EROFS || systemError == EPERM;
}

} // namespace sostavo::lockcalls

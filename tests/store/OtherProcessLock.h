#pragma once
// Another program at a table's files, played by a process of its own: a forked child that takes
// a classic fcntl record lock on a file (what Samba takes for a Windows client's byte-range lock
// and what Wine's LockFile takes) and keeps it until released; or one that only tries to.
// Between fork and exit the child calls only async-signal-safe functions.
//
// On Windows, where the run holds a table's files with share mode 0, another program holds a file
// by having it open at all: the child is this test program started again (see
// support/HelperProcess.h), which opens the file and keeps it open until released; the kind and
// range of the lock play no part there.
#include <QFile>
#include <QString>

#ifdef Q_OS_WIN
#include "support/HelperProcess.h"

#include <sys/types.h>

// The kinds of lock the tests name; on Windows only "for writing" or "for reading" is left of them.
inline constexpr short F_RDLCK = 0;
inline constexpr short F_WRLCK = 1;
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace sostavo::storetest
{

#ifdef Q_OS_WIN

class OtherProcessLock
{
  public:
    explicit OtherProcessLock(const QString& file, short type = F_WRLCK, off_t start = 0, off_t length = 0,
                              bool bsdFlock = false)
        : m_helper(test::HelperProcess::Hold,
                   QStringList{file, type == F_WRLCK ? QStringLiteral("write") : QStringLiteral("read")})
    {
        (void)start;
        (void)length;
        (void)bsdFlock;
        m_holding = m_helper.readyLine() == QLatin1String("1");
    }
    bool holding() const { return m_holding; }
    void stop()
    {
        m_helper.finish();
        m_holding = false;
    }

  private:
    test::HelperProcess m_helper;
    bool m_holding = false;
};

// Whether another process could hold the whole file alone right now.
inline bool anotherProcessCanLock(const QString& file)
{
    return test::HelperProcess::run(test::HelperProcess::TryHold, QStringList{file}) == 0;
}

#else

class OtherProcessLock
{
  public:
    // type F_WRLCK or F_RDLCK; length 0 = to the end of the file and beyond. bsdFlock: a BSD flock
    // of the whole file instead (exclusive for F_WRLCK), as programs that know no other lock take.
    explicit OtherProcessLock(const QString& file, short type = F_WRLCK, off_t start = 0, off_t length = 0,
                              bool bsdFlock = false)
    {
        const QByteArray path = QFile::encodeName(file);
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0)
            return;
        if (::pipe(release) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            char locked = 0;
            const int fd = ::open(path.constData(), type == F_WRLCK ? O_RDWR : O_RDONLY);
            if (fd >= 0 && bsdFlock) {
                locked = ::flock(fd, (type == F_WRLCK ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0 ? 1 : 0;
            } else if (fd >= 0) {
                struct flock lock = {};
                lock.l_type = type;
                lock.l_whence = SEEK_SET;
                lock.l_start = start;
                lock.l_len = length;
                locked = ::fcntl(fd, F_SETLK, &lock) == 0 ? 1 : 0;
            }
            (void)!::write(ready[1], &locked, 1);
            char byte;
            (void)!::read(release[0], &byte, 1); // returns when the parent closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char locked = 0;
        if (m_child > 0 && ::read(ready[0], &locked, 1) == 1)
            m_holding = locked == 1;
        ::close(ready[0]);
    }
    ~OtherProcessLock() { stop(); }
    OtherProcessLock(const OtherProcessLock&) = delete;
    OtherProcessLock& operator=(const OtherProcessLock&) = delete;

    bool holding() const { return m_holding; }

    void stop()
    {
        if (m_release >= 0)
            ::close(m_release);
        m_release = -1;
        if (m_child > 0) {
            int status = 0;
            ::waitpid(m_child, &status, 0);
        }
        m_child = -1;
        m_holding = false;
    }

  private:
    pid_t m_child = -1;
    int m_release = -1;
    bool m_holding = false;
};

// Whether another process could take a write lock on the whole file right now.
inline bool anotherProcessCanLock(const QString& file)
{
    const QByteArray path = QFile::encodeName(file);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(path.constData(), O_RDWR);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ::_exit(fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

#endif

} // namespace sostavo::storetest

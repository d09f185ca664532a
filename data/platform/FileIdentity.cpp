/*
 * Asks the system which file a path or an open descriptor reaches, and whether a recorded process
 * is still running. On each platform both file lookups end in the same helper, so an identity
 * taken by path can be compared with one taken from a descriptor. A failed lookup gives a default
 * FileIdentity, whose known is false and which equals nothing, not even itself. The process
 * functions work as a pair: a start time kept beside a process id later tells a reused id apart.
 */
#include "data/platform/FileIdentity.h"

#include <QFile>

#ifdef Q_OS_WIN
#include "data/platform/WindowsPath.h"

#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/sysmacros.h>
#endif
#endif

namespace sostavo
{

namespace
{

#ifdef Q_OS_WIN

FileIdentity identityOfHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(handle, &information))
        return {};
    // No birth time: the creation time survives a file replaced under the same name (tunnelling).
    FileIdentity identity;
    identity.device = information.dwVolumeSerialNumber;
    // The index comes in two 32-bit halves. The high one is widened before the shift, or its bits
    // would be lost: high 1 and low 2 give 4294967298.
    identity.file = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    identity.known = true;
    return identity;
}

#else

#if defined(__linux__) && defined(STATX_BTIME)
// statx: the device and inode as stat gives them, and the birth time where the file system keeps it.
FileIdentity identityOfStatx(int folder, const char* path, int flags)
{
    struct statx status;
    if (::statx(folder, path, flags, STATX_INO | STATX_BTIME, &status) != 0)
        return {};
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(makedev(status.stx_dev_major, status.stx_dev_minor));
    identity.file = status.stx_ino;
    // A file system may leave the birth time out although it was asked for, and only the returned
    // mask tells. Then birth stays 0, which the comparison accepts beside any other birth. A time
    // of 5 s and 7 ns is kept as 5000000007.
    if (status.stx_mask & STATX_BTIME)
        identity.birth =
            static_cast<std::uint64_t>(status.stx_btime.tv_sec) * 1000000000u + status.stx_btime.tv_nsec;
    identity.known = true;
    return identity;
}
#define SOSTAVO_HAS_STATX 1
#else
FileIdentity identityOfStat(const struct stat& status)
{
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                        0, true};
}
#endif

#endif

} // namespace

QJsonObject FileIdentity::toJson() const
{
    // An unknown identity becomes an empty object, which fromJson reads back as unknown.
    if (!known)
        return {};
    QJsonObject object{{QStringLiteral("device"), QString::number(device)},
                       {QStringLiteral("file"), QString::number(file)}};
    if (birth != 0)
        object.insert(QStringLiteral("birth"), QString::number(birth));
    return object;
}

FileIdentity FileIdentity::fromJson(const QJsonObject& object)
{
    bool deviceOk = false;
    bool fileOk = false;
    FileIdentity identity;
    identity.device = object.value(QStringLiteral("device")).toString().toULongLong(&deviceOk);
    identity.file = object.value(QStringLiteral("file")).toString().toULongLong(&fileOk);
    identity.birth = object.value(QStringLiteral("birth")).toString().toULongLong();
    // A missing or non-string entry reads as an empty string and fails to convert, so the identity
    // stays unknown. The birth time is optional: without it the value is 0, as toJson leaves it
    // out.
    identity.known = deviceOk && fileOk;
    return identity;
}

FileIdentity fileIdentity(const QString& path)
{
#ifdef Q_OS_WIN
    // FILE_FLAG_BACKUP_SEMANTICS opens folders too; no access right is asked, so a file another
    // program holds without sharing still answers.
    const HANDLE handle = ::CreateFileW(windowsPath(path.toStdWString()).c_str(), 0,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const FileIdentity identity = identityOfHandle(handle);
    if (handle != INVALID_HANDLE_VALUE)
        ::CloseHandle(handle);
    return identity;
#elif defined(SOSTAVO_HAS_STATX)
    return identityOfStatx(AT_FDCWD, QFile::encodeName(path).constData(), 0);
#else
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return identityOfStat(status);
#endif
}

FileIdentity descriptorIdentity(int descriptor)
{
#ifdef Q_OS_WIN
    return identityOfHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor)));
#elif defined(SOSTAVO_HAS_STATX)
    // With AT_EMPTY_PATH and an empty path, statx describes the descriptor itself instead of a
    // name looked up under it.
    return identityOfStatx(descriptor, "", AT_EMPTY_PATH);
#else
    struct stat status;
    if (::fstat(descriptor, &status) != 0)
        return {};
    return identityOfStat(status);
#endif
}

bool processRunning(std::int64_t pid, std::int64_t startTime)
{
    // kill takes 0 and negative ids as process groups, so it would answer for other processes.
    if (pid <= 0)
        return false;
#ifdef Q_OS_WIN
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    // Being refused access shows that the process exists; other failures count as not running.
    if (!process)
        return ::GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    // A process that has ended can still be opened while someone holds a handle to it, so the exit
    // code is asked too.
    const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    ::CloseHandle(process);
#else
    // Signal 0 delivers nothing and only checks that the process can be reached. errno is read
    // only after kill has failed.
    const bool running = ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
    if (!running || startTime == 0)
        return running;
    const std::int64_t now = processStartTime(pid);
    // When the present start time cannot be told, the process counts as running: only a start time
    // that is known and different proves that the id was reused.
    return now == 0 || now == startTime;
}

std::int64_t processStartTime(std::int64_t pid)
{
    if (pid <= 0)
        return 0;
#ifdef Q_OS_WIN
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return 0;
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    const bool told = ::GetProcessTimes(process, &created, &exited, &kernel, &user);
    ::CloseHandle(process);
    if (!told)
        return 0;
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(created.dwHighDateTime) << 32) |
                                     created.dwLowDateTime);
#else
    // /proc/PID/stat: the command sits between brackets and may hold spaces and brackets itself;
    // the 22nd field, counted from the state after its last ")", is the start time.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.read(4096);
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return 0;
    // Skips the bracket and the space after it. From "7 (a b) S 1" the fields start at S, the
    // third of the line, so the 22nd has index 19.
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    constexpr qsizetype StartTimeAfterCommand = 19; // field 22, less pid, command and the space
    if (fields.size() <= StartTimeAfterCommand)
        return 0;
    bool ok = false;
    const std::int64_t start = fields[StartTimeAfterCommand].toLongLong(&ok);
    return ok ? start : 0;
#endif
}

} // namespace sostavo

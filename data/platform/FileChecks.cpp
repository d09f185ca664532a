/*
 * Tells from file metadata whether a path or an open descriptor is a regular file, and words the
 * reason when it is not. On Unix the decision rests on the mode from stat or fstat, and the
 * helpers only build the text; elsewhere Qt answers by path. A failed examination gives no problem
 * text, so an empty result does not prove that the file exists. The access checks tell a refusal
 * from other errors through errno.
 */
#include "data/platform/FileChecks.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace sostavo
{

namespace
{

QString quoted(const QString& path)
{
    return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
}

QString notRegular(const QString& path, const QString& whatItIs)
{
    return QStringLiteral("il file %1 non è un file regolare: %2").arg(quoted(path), whatItIs);
}

#ifdef Q_OS_UNIX

QString kindOf(mode_t mode)
{
    // A mode carries exactly one file type, so the order of these tests does not matter.
    if (S_ISFIFO(mode))
        return QStringLiteral("una pipe con nome (FIFO)");
    if (S_ISCHR(mode))
        return QStringLiteral("un dispositivo a caratteri");
    if (S_ISBLK(mode))
        return QStringLiteral("un dispositivo a blocchi");
    if (S_ISSOCK(mode))
        return QStringLiteral("un socket");
    if (S_ISDIR(mode))
        return QStringLiteral("una cartella");
    return QStringLiteral("un file speciale");
}

bool isSymbolicLink(const QString& path)
{
    // lstat examines the link itself, where stat would follow it and never report a link.
    struct stat link;
    return ::lstat(QFile::encodeName(path).constData(), &link) == 0 && S_ISLNK(link.st_mode);
}

// "è una pipe con nome (FIFO)", or for a link "è un collegamento a un dispositivo a caratteri
// ("/dev/zero")".
QString whatItIs(const QString& path, mode_t mode)
{
    if (!isSymbolicLink(path))
        return QStringLiteral("è ") + kindOf(mode);
    // The kind describes the final target, because mode comes from a call that followed the link;
    // canonicalFilePath resolves a chain of links to that same end.
    return QStringLiteral("è un collegamento a %1 (%2)")
        .arg(kindOf(mode), quoted(QFileInfo(path).canonicalFilePath()));
}

#endif

} // namespace

QString regularFileProblem(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat target;
    if (::stat(QFile::encodeName(path).constData(), &target) != 0) {
        // stat follows links, so ENOENT covers both a missing name and a link leading nowhere;
        // only the second has an entry that lstat finds. errno is tested first, before lstat can
        // change it.
        if (errno == ENOENT && isSymbolicLink(path))
            return QStringLiteral("il file %1 è un collegamento a %2, che non esiste")
                .arg(quoted(path), quoted(QFileInfo(path).symLinkTarget()));
        return QString();
    }
    return S_ISREG(target.st_mode) ? QString() : notRegular(path, whatItIs(path, target.st_mode));
#else
    const QFileInfo info(path);
    if (!info.exists() || info.isFile())
        return QString();
    return notRegular(path,
                      info.isDir() ? QStringLiteral("è una cartella") : QStringLiteral("è un file speciale"));
#endif
}

QString openFileProblem(int descriptor, const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat opened;
    // The descriptor decides, so a path replaced since the open cannot alter the verdict; the path
    // only serves the wording.
    if (::fstat(descriptor, &opened) != 0 || S_ISREG(opened.st_mode))
        return QString();
    return notRegular(path, whatItIs(path, opened.st_mode));
#else
    Q_UNUSED(descriptor);
    return regularFileProblem(path);
#endif
}

bool accessDenied(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat status;
    // errno is read only after stat has failed, as success leaves an older value there. A missing
    // file gives ENOENT and so false.
    return ::stat(QFile::encodeName(path).constData(), &status) != 0 && (errno == EACCES || errno == EPERM);
#else
    Q_UNUSED(path);
    return false;
#endif
}

bool folderAccessDenied(const QString& folder)
{
#ifdef Q_OS_UNIX
    // O_DIRECTORY makes the open fail with ENOTDIR on anything but a folder, which counts as not
    // denied, as does a missing folder.
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return errno == EACCES || errno == EPERM;
    ::close(descriptor);
    // Listing needs the right to read the folder, reaching a file in it the right to search it.
    return accessDenied(folder + QStringLiteral("/."));
#else
    return !QFileInfo(folder).isReadable();
#endif
}

} // namespace sostavo

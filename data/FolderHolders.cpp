#include "data/FolderHolders.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <map>

namespace sostavo
{

namespace
{

// In the temporary folder, one of the user's own (named after the home folder, as /tmp is shared):
// the marks live only as long as their processes, and no folder on the journals' way is made
// here, where it would not be flushed as the journals' folders are.
} // namespace

QString liveMarksFolder()
{
    const QByteArray user = QCryptographicHash::hash(QDir::homePath().toUtf8(), QCryptographicHash::Sha1);
    return QDir::tempPath() + QStringLiteral("/sostavo-in-uso-") + QString::fromLatin1(user.toHex().left(12));
}

namespace
{

// The folder's name as every process spells it: absolute, and without letter case on Windows.
QString folderKey(const QString& folder)
{
    QString path = QFileInfo(folder).absoluteFilePath();
#ifdef Q_OS_WIN
    path = path.toLower();
#endif
    return QString::fromLatin1(
        QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

// This process's marks, by folder key, while someone keeps them.
std::map<QString, std::weak_ptr<QLockFile>>& ownMarks()
{
    static std::map<QString, std::weak_ptr<QLockFile>> marks;
    return marks;
}

} // namespace

namespace
{

// Takes away the marks of processes that died holding tables (killed, or cut off by a power cut).
void sweepStaleMarks(const QString& marks)
{
    for (const QString& name : QDir(marks).entryList({QStringLiteral("*-*.lock")}, QDir::Files)) {
        QLockFile probe(marks + u'/' + name);
        probe.setStaleLockTime(0);
        if (probe.tryLock(0))
            probe.unlock();
    }
}

} // namespace

std::shared_ptr<const void> markFolderHeld(const QString& folder)
{
    const QString key = folderKey(folder);
    if (std::shared_ptr<QLockFile> kept = ownMarks()[key].lock())
        return kept;
    const QString marks = liveMarksFolder();
    if (marks.isEmpty() || !QDir().mkpath(marks))
        return nullptr;
    sweepStaleMarks(marks);
    auto mark = std::make_shared<QLockFile>(
        QStringLiteral("%1/%2-%3.lock").arg(marks, key).arg(QCoreApplication::applicationPid()));
    mark->setStaleLockTime(0); // only a dead process's mark is stale, however old a live one's
    if (!mark->tryLock(0))
        return nullptr;
    ownMarks()[key] = mark;
    return mark;
}

std::optional<FolderHolder> otherHolderOf(const QString& folder)
{
    const QString marks = liveMarksFolder();
    if (marks.isEmpty())
        return std::nullopt;
    const QString own = QString::number(QCoreApplication::applicationPid());
    const QStringList names =
        QDir(marks).entryList({folderKey(folder) + QStringLiteral("-*.lock")}, QDir::Files);
    for (const QString& name : names) {
        if (name.section(u'-', 1).section(u'.', 0, 0) == own)
            continue;
        QLockFile probe(marks + u'/' + name);
        probe.setStaleLockTime(0);
        // Taken, the mark was a dead process's: it goes.
        if (probe.tryLock(0)) {
            probe.unlock();
            continue;
        }
        FolderHolder holder;
        QString host;
        QString program;
        if (probe.getLockInfo(&holder.pid, &host, &program)) {
            holder.program = QFileInfo(program).fileName().toLower();
            if (holder.program.endsWith(QStringLiteral(".exe")))
                holder.program.chop(4);
            return holder;
        }
    }
    return std::nullopt;
}

} // namespace sostavo

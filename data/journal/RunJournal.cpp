#include "data/journal/RunJournal.h"

#include "data/Errors.h"
#include "data/FileIo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace sostavo
{

namespace
{

QString& journalFolderOverride()
{
    static QString folder;
    return folder;
}

// A batch of spans is written in pieces of this size at most, so the pending buffer stays small.
constexpr qsizetype PendingLimit = 4 << 20;
// What the last span of a piece may add past the limit without the buffer growing.
constexpr qsizetype PendingSlack = 64 << 10;

[[noreturn]] void failJournal(const QString& path, const QString& what, const QString& reason)
{
    throw StoreError(QStringLiteral("Giornale delle modifiche \"%1\": %2 (%3).")
                         .arg(QDir::toNativeSeparators(path), what, reason));
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Makes a new or renamed entry of the folder durable, so the journal cannot vanish in a power cut
// that the table writes after it survive.
void syncFolder(const QString& folder)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    (void)folder;
#endif
}

int openForAppend(const QString& path, bool create)
{
#ifdef Q_OS_UNIX
    const int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT | O_EXCL : 0);
    int fd;
    do
        fd = ::open(QFile::encodeName(path).constData(), flags, 0600);
    while (fd < 0 && errno == EINTR);
    return fd;
#else
    QFile* file = new QFile(path); // owned by the descriptor's lifetime: closed with the process
    if (!file->open(create ? QIODevice::ReadWrite | QIODevice::NewOnly : QIODevice::ReadWrite))
        return -1;
    return file->handle();
#endif
}

} // namespace

QString journalFolder()
{
    if (!journalFolderOverride().isEmpty())
        return journalFolderOverride();
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/sostavo/journal");
}

void overrideJournalFolder(const QString& folder)
{
    journalFolderOverride() = folder;
}

QString canonicalDataFolder(const QString& folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

std::unique_ptr<RunJournal> RunJournal::create(const QString& dataFolder, const QString& kind,
                                               const QJsonObject& details, const QString& undoes)
{
    const QString folder = journalFolder();
    if (!QDir().mkpath(folder))
        failJournal(folder, QStringLiteral("impossibile creare la cartella"), QStringLiteral("mkpath"));

    std::unique_ptr<RunJournal> journal(new RunJournal);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    journal->m_dataFolder = canonicalDataFolder(dataFolder);
    for (int attempt = 0;; ++attempt) {
        // Names sort in the order the journals were started.
        journal->m_id = now.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) +
                        QStringLiteral("-%1-%2").arg(QCoreApplication::applicationPid()).arg(attempt);
        journal->m_path = folder + u'/' + journal->m_id + QLatin1String(OpenJournalSuffix);
        journal->m_descriptor = openForAppend(journal->m_path, true);
        if (journal->m_descriptor >= 0)
            break;
        if (errno != EEXIST || attempt > 100)
            failJournal(journal->m_path, QStringLiteral("impossibile crearlo"), errnoText());
    }
#ifdef Q_OS_UNIX
    // Held while the run lives: a second instance of the program must not roll back a live run.
    ::flock(journal->m_descriptor, LOCK_EX | LOCK_NB);
#endif

    QJsonObject begin{{QStringLiteral("folder"), journal->m_dataFolder},
                      {QStringLiteral("kind"), kind},
                      {QStringLiteral("started"), now.toString(Qt::ISODateWithMs)},
                      {QStringLiteral("details"), details}};
    if (!undoes.isEmpty())
        begin.insert(QStringLiteral("undoes"), undoes);
    journal->m_pending = journal::fileHeader() + journal::jsonRecord(journal::RecordType::Begin, begin);
    journal->flush();
    syncFolder(folder);
    return journal;
}

RunJournal::~RunJournal()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

std::uint32_t RunJournal::addFile(const QString& fileName, std::int64_t size)
{
    const std::uint32_t id = m_nextFile++;
    m_pending +=
        journal::jsonRecord(journal::RecordType::File, QJsonObject{{QStringLiteral("id"), qint64(id)},
                                                                   {QStringLiteral("name"), fileName},
                                                                   {QStringLiteral("size"), qint64(size)}});
    return id;
}

void RunJournal::addSpan(std::uint32_t file, std::int64_t offset, QByteArrayView oldBytes,
                         QByteArrayView newBytes)
{
    if (m_pending.size() >= PendingLimit)
        append(std::exchange(m_pending, QByteArray()));
    // Room for a whole piece at once: grown step by step, the larger steps would copy megabytes
    // into fresh memory between two spans.
    if (m_pending.capacity() < PendingLimit)
        m_pending.reserve(PendingLimit + PendingSlack);
    journal::appendSpanRecord(m_pending, file, offset, oldBytes, newBytes);
    ++m_spans;
}

void RunJournal::append(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    QString reason;
    const std::int64_t written =
        fileIo().writeAt(m_descriptor, m_size, bytes.constData(), bytes.size(), reason);
    if (written != bytes.size())
        failJournal(m_path, QStringLiteral("scrittura non riuscita"), reason);
    m_size += written;
}

void RunJournal::flush()
{
    append(std::exchange(m_pending, QByteArray()));
    // A batch's spans are megabytes: sent ahead in pieces, so the caller has its turns meanwhile.
    writeBackInPieces(m_descriptor, m_synced, m_size);
    QString reason;
    if (!fileIo().sync(m_descriptor, reason))
        failJournal(m_path, QStringLiteral("scrittura su disco non riuscita"), reason);
    m_synced = m_size;
}

void RunJournal::voidSpans(std::uint32_t count)
{
    m_pending += journal::voidRecord(count);
    m_spans -= count;
    flush();
}

void RunJournal::close(const QByteArray& lastRecord)
{
    m_pending += lastRecord;
    flush();
    if (m_closed)
        return;
    const QString closedPath = journalFolder() + u'/' + m_id + QLatin1String(ClosedJournalSuffix);
    if (QFile::rename(m_path, closedPath)) {
        m_path = closedPath;
        syncFolder(journalFolder());
    }
    m_closed = true;
}

void RunJournal::end(const QString& state, const QString& error, const QJsonObject& details)
{
    QJsonObject end{{QStringLiteral("state"), state}, {QStringLiteral("details"), details}};
    if (!error.isEmpty())
        end.insert(QStringLiteral("error"), error);
    close(journal::jsonRecord(journal::RecordType::End, end));
}

void RunJournal::endRolledBack()
{
    close(journal::jsonRecord(
        journal::RecordType::RolledBack,
        QJsonObject{{QStringLiteral("at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}}));
}

void appendToJournal(const QString& path, const QByteArray& record)
{
    const int fd = openForAppend(path, false);
    if (fd < 0)
        failJournal(path, QStringLiteral("impossibile aprirlo"), errnoText());
    QString reason;
#ifdef Q_OS_UNIX
    const std::int64_t size = ::lseek(fd, 0, SEEK_END);
#else
    const std::int64_t size = QFileInfo(path).size();
#endif
    // Appended after the last good record: a torn tail of an earlier crash is overwritten.
    const journal::Contents contents = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? journal::parse(file.readAll()) : journal::Contents{};
    }();
    const std::int64_t at = contents.valid ? contents.readBytes : size;
    const bool ok = fileIo().writeAt(fd, at, record.constData(), record.size(), reason) == record.size() &&
                    fileIo().sync(fd, reason);
    ::close(fd);
    if (!ok)
        failJournal(path, QStringLiteral("scrittura non riuscita"), reason);
}

} // namespace sostavo

#include "data/journal/RunJournal.h"

#include "data/Errors.h"
#include "data/journal/JournalCatalogue.h"
#include "data/platform/FileIo.h"
#include "data/platform/SystemErrors.h"
#include "data/platform/SystemFile.h"
#include "data/platform/UserFolders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cstring>

namespace sostavo
{

namespace
{

QString& journalFolderOverride()
{
    static QString folder;
    return folder;
}

std::function<QDateTime()>& journalClock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

// A batch of spans is written in pieces of this size at most, so the pending buffer stays small.
constexpr qsizetype PendingLimit = 4 << 20;
// What the last span of a piece may add past the limit without the buffer growing.
constexpr qsizetype PendingSlack = 64 << 10;

[[noreturn]] void failJournal(const QString& path, const QString& what, const QString& reason)
{
    throw JournalAccessError(QStringLiteral("Giornale delle modifiche \"%1\": %2 (%3).")
                                 .arg(QDir::toNativeSeparators(path), what, reason));
}

} // namespace

QString journalFolder()
{
    if (!journalFolderOverride().isEmpty())
        return journalFolderOverride();
    // Without these the system's data location would be a guess (the current folder, or "/"), and
    // a journal there could be lost or found by another user.
    const QString xdg = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
    if (!xdg.isEmpty() && !QDir::isAbsolutePath(xdg))
        throw StoreError(QStringLiteral("La variabile d'ambiente XDG_DATA_HOME (\"%1\") non è un percorso "
                                        "assoluto: il giornale delle modifiche deve stare in una cartella "
                                        "indicata per intero. Correggerla o toglierla.")
                             .arg(xdg));
    if (!userDataLocationKnown())
        throw StoreError(QStringLiteral("La variabile d'ambiente HOME non è impostata: non si sa dove tenere "
                                        "il giornale delle modifiche. Impostarla (o XDG_DATA_HOME) su una "
                                        "cartella indicata per intero."));
    const QString location = userDataLocation();
    if (location.isEmpty() || !QDir::isAbsolutePath(location))
        throw StoreError(
            QStringLiteral("La cartella dei dati dell'utente (\"%1\") non è un percorso assoluto: "
                           "non si sa dove tenere il giornale delle modifiche.")
                .arg(QDir::toNativeSeparators(location)));
    return location + QStringLiteral("/sostavo/journal");
}

void overrideJournalFolder(const QString& folder)
{
    journalFolderOverride() = folder;
}

void overrideJournalClock(std::function<QDateTime()> clock)
{
    journalClock() = std::move(clock);
}

QString journalArchiveFolder()
{
    return journalFolder() + QStringLiteral("/archivio");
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
    if (QString reason; !makeFolders(folder, reason))
        failJournal(folder, QStringLiteral("impossibile creare la cartella"),
                    reason + QStringLiteral("; controllare i permessi e lo spazio su disco"));

    std::unique_ptr<RunJournal> journal(new RunJournal);
    const QDateTime now = journalClock() ? journalClock()().toUTC() : QDateTime::currentDateTimeUtc();
    journal->m_dataFolder = canonicalDataFolder(dataFolder);
    // The order of the folder's journals; the caller holds the tables, so no other run or undo on
    // the folder takes the same place meanwhile.
    const std::int64_t sequence = nextJournalSequence(dataFolder);
    for (int attempt = 0;; ++attempt) {
        // Names tell people when a journal was started (and sort so while the clock never goes
        // back); the order of the journals is the sequence's.
        journal->m_id = now.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) +
                        QStringLiteral("-%1-%2").arg(QCoreApplication::applicationPid()).arg(attempt);
        journal->m_path = folder + u'/' + journal->m_id + QLatin1String(OpenJournalSuffix);
        // An id is never reused: a journal of the same millisecond may already be closed.
        if (QFileInfo::exists(folder + u'/' + journal->m_id + QLatin1String(ClosedJournalSuffix)))
            continue;
        int systemError = 0;
        journal->m_descriptor = openReadWrite(journal->m_path, true, systemError);
        if (journal->m_descriptor >= 0)
            break;
        if (!meansAlreadyExists(systemError) || attempt > 100)
            failJournal(journal->m_path, QStringLiteral("impossibile crearlo"),
                        systemErrorMessage(systemError));
    }

    QJsonObject begin{
        {QStringLiteral("folder"), journal->m_dataFolder},
        {QStringLiteral("folderId"), fileIdentity(dataFolder).toJson()},
        {QStringLiteral("kind"), kind},
        {QStringLiteral("started"), now.toString(Qt::ISODateWithMs)},
        {QStringLiteral("pid"), QCoreApplication::applicationPid()},
        {QStringLiteral("pidStart"), qint64(processStartTime(QCoreApplication::applicationPid()))},
        {QStringLiteral("sequence"), qint64(sequence)},
        {QStringLiteral("details"), details}};
    if (!undoes.isEmpty())
        begin.insert(QStringLiteral("undoes"), undoes);
    try {
        // The header's page, with nothing durable after it: until the first flush has made the
        // Begin record and the tables the run holds durable together, the journal is being created
        // and nobody takes it for anything else. It is on the disk before any record is written, so
        // a header found as zeros later, with records after it, can only be damage.
        journal->append(journal::headerPage(journal->m_header));
        if (QString reason; !fileIo().sync(journal->m_descriptor, reason))
            failJournal(journal->m_path, QStringLiteral("scrittura su disco non riuscita"), reason);
        journal->m_previousHeader = journal->m_header;
    } catch (...) {
        closeDescriptor(journal->m_descriptor);
        journal->m_descriptor = -1;
        QFile::remove(journal->m_path);
        throw;
    }
    journal->m_pending = journal::jsonRecord(journal::RecordType::Begin, begin);
    return journal;
}

RunJournal::~RunJournal()
{
    if (m_descriptor >= 0)
        closeDescriptor(m_descriptor);
}

std::uint32_t RunJournal::addFile(const QString& fileName, std::int64_t size, const FileIdentity& identity,
                                  const QString& tableName, std::int64_t records, std::uint32_t checksum)
{
    const std::uint32_t id = m_nextFile++;
    m_tableNames[id] = tableName.isEmpty() ? fileName : tableName;
    m_pending += journal::jsonRecord(journal::RecordType::File,
                                     QJsonObject{{QStringLiteral("id"), qint64(id)},
                                                 {QStringLiteral("name"), fileName},
                                                 {QStringLiteral("size"), qint64(size)},
                                                 {QStringLiteral("fileId"), identity.toJson()},
                                                 {QStringLiteral("table"), tableName},
                                                 {QStringLiteral("records"), qint64(records)},
                                                 {QStringLiteral("crc32c"), qint64(checksum)}});
    return id;
}

void RunJournal::addSpan(std::uint32_t file, std::int64_t offset, QByteArrayView oldBytes,
                         QByteArrayView newBytes, const journal::SpanRecord& record, bool countsRecord)
{
    if (m_broken)
        throw StoreError(m_brokenReason);
    if (m_pending.size() >= PendingLimit)
        append(std::exchange(m_pending, QByteArray()));
    // Room for a whole piece at once: grown step by step, the larger steps would copy megabytes
    // into fresh memory between two spans.
    if (m_pending.capacity() < PendingLimit)
        m_pending.reserve(PendingLimit + PendingSlack);
    journal::appendSpanRecord(m_pending, file, offset, oldBytes, newBytes, record);
    m_unflushedSpans.push_back(countsRecord ? file : 0);
}

void RunJournal::breakWith(const QString& what, const QString& reason)
{
    // What was written past the durable length is void by the format's rule; later appends would
    // go over it, but there are none: a journal that failed once is not trusted again.
    m_broken = true;
    m_pending.clear();
    m_unflushedSpans.clear();
    m_size = m_header.durable;
    try {
        failJournal(m_path, what, reason);
    } catch (const StoreError& error) {
        m_brokenReason = error.text();
        throw;
    }
}

void RunJournal::markBroken(const QString& reason)
{
    m_pending.clear();
    m_unflushedSpans.clear();
    m_size = m_header.durable;
    if (!m_broken)
        m_brokenReason = reason;
    m_broken = true;
}

void RunJournal::append(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    QString reason;
    const std::int64_t written =
        fileIo().writeAt(m_descriptor, m_size, bytes.constData(), bytes.size(), reason);
    if (written != bytes.size())
        breakWith(QStringLiteral("scrittura non riuscita"), reason);
    m_size += written;
}

void RunJournal::writeHeader(const journal::Header& previous)
{
    const QByteArray header = journal::fileHeader(m_header);
    QString reason;
    bool written =
        fileIo().writeAt(m_descriptor, 0, header.constData(), header.size(), reason) == header.size();
    if (written && fileIo().sync(m_descriptor, reason))
        return;
    // Whether the new header reached the disk is unknown: the old one is put back, so that what the
    // file says and what the run does next (stop, and roll back from what was durable before) agree.
    const QByteArray old = journal::fileHeader(previous);
    QString ignored;
    (void)fileIo().writeAt(m_descriptor, 0, old.constData(), old.size(), ignored);
    breakWith(written ? QStringLiteral("scrittura su disco non riuscita")
                      : QStringLiteral("scrittura non riuscita"),
              reason);
}

void RunJournal::flush()
{
    if (m_broken)
        throw StoreError(m_brokenReason);
    append(std::exchange(m_pending, QByteArray()));
    // A batch's spans are megabytes: sent ahead in pieces, so the caller has its turns meanwhile.
    writeBackInPieces(m_descriptor, m_header.durable, m_size);
    QString reason;
    if (!fileIo().sync(m_descriptor, reason))
        breakWith(QStringLiteral("scrittura su disco non riuscita"), reason);
    // The records are on the disk: now they count.
    const journal::Header previous = m_previousHeader;
    m_header.durable = m_size;
    try {
        writeHeader(previous);
    } catch (...) {
        m_header = previous;
        m_size = previous.durable;
        throw;
    }
    m_previousHeader = m_header;
    if (!m_folderSynced) {
        // The journal's name in its folder must survive a power cut that the table writes do.
        QString folderReason;
        if (!fileIo().syncFolder(QFileInfo(m_path).absolutePath(), folderReason))
            breakWith(QStringLiteral("scrittura su disco della cartella non riuscita"), folderReason);
        m_folderSynced = true;
    }
    for (const std::uint32_t file : m_unflushedSpans)
        if (file != 0)
            ++m_writtenPerTable[m_tableNames[file]];
    m_spans += static_cast<std::int64_t>(m_unflushedSpans.size());
    m_lastBatch = std::exchange(m_unflushedSpans, {});
}

void RunJournal::voidLastBatch()
{
    if (m_lastBatch.empty())
        return;
    m_pending += journal::voidRecord(static_cast<std::uint32_t>(m_lastBatch.size()));
    const std::vector<std::uint32_t> voided = std::exchange(m_lastBatch, {});
    flush();
    for (const std::uint32_t file : voided)
        if (file != 0)
            --m_writtenPerTable[m_tableNames[file]];
    m_spans -= static_cast<std::int64_t>(voided.size());
}

void RunJournal::close(const QByteArray& lastRecord, journal::Mark mark, bool isEnd)
{
    if (m_closed)
        return;
    if (isEnd)
        m_header.endAt = m_size + m_pending.size();
    m_header.mark = mark;
    m_pending += lastRecord;
    flush();
    // The end is durable: from here on the run has ended, whatever happens to the journal's name.
    // A failure to rename it or to flush its folder loses nothing (its header says it ended).
    m_closed = true;
    const QString closedPath =
        QFileInfo(m_path).absolutePath() + u'/' + m_id + QLatin1String(ClosedJournalSuffix);
    if (QString reason; fileIo().rename(m_path, closedPath, reason)) {
        m_path = closedPath;
        QString ignored;
        (void)fileIo().syncFolder(QFileInfo(m_path).absolutePath(), ignored);
    }
}

void RunJournal::end(const QString& state, const QString& error, const QJsonObject& details)
{
    QJsonObject written;
    for (const auto& [name, count] : m_writtenPerTable)
        written.insert(name, qint64(count));
    QJsonObject end{{QStringLiteral("state"), state},
                    {QStringLiteral("details"), details},
                    {QStringLiteral("written"), written}};
    if (!error.isEmpty())
        end.insert(QStringLiteral("error"), error);
    close(journal::jsonRecord(journal::RecordType::End, end), journal::Mark::Ended, true);
}

void RunJournal::endRolledBack()
{
    close(journal::jsonRecord(journal::RecordType::RolledBack,
                              QJsonObject{{QStringLiteral("at"),
                                           QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}}),
          journal::Mark::RolledBack, false);
}

void RunJournal::discard()
{
    if (m_descriptor >= 0)
        closeDescriptor(m_descriptor);
    m_descriptor = -1;
    QFile::remove(m_path);
    m_closed = true;
}

void appendToJournal(const QString& path, journal::RecordType type, const QJsonObject& object,
                     journal::Mark mark)
{
    const journal::Contents contents = readWholeJournal(path);
    if (!contents.usable())
        throw StoreError(QStringLiteral("Giornale delle modifiche \"%1\": danneggiato (%2).")
                             .arg(QDir::toNativeSeparators(path), contents.damage.isEmpty()
                                                                      ? QStringLiteral("non è un giornale")
                                                                      : contents.damage));
    // In the journal's own version: one left by an earlier program version stays readable by it.
    const QByteArray record = journal::jsonRecord(type, object, contents.header.version);
    int systemError = 0;
    const int fd = openReadWrite(path, false, systemError);
    if (fd < 0)
        failJournal(path, QStringLiteral("impossibile aprirlo"), systemErrorMessage(systemError));
    // Appended after the durable records: whatever lies past them never counted.
    journal::Header header = contents.header;
    header.durable = contents.readBytes + record.size();
    header.mark = mark;
    if (mark == journal::Mark::Ended)
        header.endAt = contents.readBytes;
    const QByteArray headerBytes = journal::fileHeader(header);
    QString reason;
    // A journal of the first format has no durable length: its records count as far as they read.
    const bool legacy = contents.header.version == 1;
    const bool ok = fileIo().writeAt(fd, contents.readBytes, record.constData(), record.size(), reason) ==
                        record.size() &&
                    fileIo().sync(fd, reason) &&
                    (legacy || (fileIo().writeAt(fd, 0, headerBytes.constData(), headerBytes.size(),
                                                 reason) == headerBytes.size() &&
                                fileIo().sync(fd, reason)));
    closeDescriptor(fd);
    if (!ok)
        failJournal(path, QStringLiteral("scrittura non riuscita"), reason);
}

} // namespace sostavo

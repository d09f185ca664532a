// The bracket a run puts around its writes into one Paradox table file: the family of files held
// exclusively, the engine's directory lock files checked, the secondary indexes checked against
// the fields to be written, and the writes flushed to disk. Everything that can refuse does so
// before the first byte is written.
#include "data/Errors.h"
#include "data/YieldHook.h"
#include "data/journal/Crc32c.h"
#include "data/journal/RunJournal.h"
#include "data/paradox/IndexCoverage.h"
#include "data/paradox/TableFamily.h"
#include "data/platform/FileIdentity.h"
#include "data/platform/FileIo.h"
#include "data/platform/SystemErrors.h"
#include "data/platform/TableFamilyLock.h"
#include "data/store/TableFamilyHold.h"
#include "data/store/TableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>

namespace sostavo
{

namespace
{

QString native(const QString& file)
{
    return QDir::toNativeSeparators(file);
}

} // namespace

bool TableFile::acquireHold()
{
    if (held())
        return false;
    HeldFamily family = holdTableFamily(m_path, m_tableName);
    closeWriteHandle(); // from now on every write goes through the held descriptor
    m_familyLock = std::move(family.lock);
    m_familyFiles = family.files;
    m_folderMark = std::move(family.folderMark);
    m_imageReadUnderHold = false; // whatever was read before the hold may have changed since
    return true;
}

void TableFile::beginExclusiveWrite(const std::vector<int>& fieldsToWrite, bool acquiredNow)
{
    const bool acquiring = acquireHold() || acquiredNow;

    try {
        refuseCoveredFields(fieldsToWrite);
    } catch (...) {
        if (acquiring)
            endExclusiveWrite();
        throw;
    }
    if (m_writesInMemory)
        releaseHold(); // checked as for a run; a preview holds nothing
}

void TableFile::keepWritesInMemory()
{
    writeBatch(); // what was posted before belongs to the file
    m_writesInMemory = true;
}

void TableFile::journalWrites(RunJournal* journal)
{
    writeBatch(); // what is pending belongs to no journal, or to the one it was posted under
    m_journal = journal;
    m_journalFile = journal ? journal->addFile(QFileInfo(m_path).fileName(), m_image.size(),
                                               m_familyLock && m_familyLock->held()
                                                   ? descriptorIdentity(m_familyLock->descriptor(0))
                                                   : fileIdentity(m_path),
                                               m_tableName, static_cast<std::int64_t>(m_offsets.size()),
                                               journal::crc32c(m_image))
                            : 0;
}

// A secondary index stores copies of the values of the fields it covers, sorted; a field written
// in place behind its back would leave the index pointing at the old values. Refuses when an
// index covers one of the fields, or when an index's header does not say clearly what it covers.
void TableFile::refuseCoveredFields(const std::vector<int>& fieldsToWrite)
{
    if (fieldsToWrite.empty())
        return;

    for (qsizetype i = 1; i < m_familyFiles.size(); ++i) {
        const QString& indexFile = m_familyFiles[i];
        if (!isSecondaryIndexFile(indexFile))
            continue;
        paradox::IndexCoverage coverage;
        QFile file;
        if (!file.open(m_familyLock->descriptor(static_cast<std::size_t>(i)), QIODevice::ReadOnly,
                       QFileDevice::DontCloseHandle) ||
            !file.seek(0)) {
            coverage.doubt = QStringLiteral("il file non si può leggere: %1").arg(fileErrorMessage(file));
        } else {
            const qint64 size = file.size();
            const QByteArray start = file.read(std::min<qint64>(size, paradox::MaxHeaderProbe));
            if (file.error() != QFileDevice::NoError)
                coverage.doubt = QStringLiteral("il file non si può leggere: %1").arg(fileErrorMessage(file));
            else
                coverage = paradox::readIndexCoverage(start, size, m_header);
        }

        if (!coverage.certain)
            fail(
                QStringLiteral("non è possibile stabilire quali campi comprende l'indice secondario nel file "
                               "\"%1\" (%2), e la modifica potrebbe renderlo errato: nessuna tabella è stata "
                               "modificata")
                    .arg(native(indexFile), coverage.doubt));
        for (const int field : coverage.fields) {
            if (std::find(fieldsToWrite.begin(), fieldsToWrite.end(), field) == fieldsToWrite.end())
                continue;
            const QString index =
                coverage.indexName.isEmpty()
                    ? QStringLiteral("dell'indice secondario nel file \"%1\"").arg(native(indexFile))
                    : QStringLiteral("dell'indice secondario \"%1\" (file \"%2\")")
                          .arg(coverage.indexName, native(indexFile));
            fail(QStringLiteral(
                     "il campo \"%1\" fa parte %2, che la modifica renderebbe errato: nessuna tabella "
                     "è stata modificata; eliminare l'indice con il gestionale o con Database "
                     "Desktop, ripetere l'elaborazione e poi ricrearlo")
                     .arg(m_header.fields[static_cast<std::size_t>(field)].name, index));
        }
    }
}

void TableFile::flushWrites()
{
    if (m_writesInMemory)
        return;
    writeBatch();
    int descriptor = -1;
    if (m_familyLock && m_familyLock->held())
        descriptor = m_familyLock->descriptor(0);
    else if (m_writeHandle)
        descriptor = m_writeHandle->handle();
    if (descriptor < 0)
        return; // nothing was written through this handle
    // The run's last batches may leave tens of megabytes for the flush: sent ahead in pieces, so
    // the caller has its turns meanwhile and the flush itself is short.
    writeBackInPieces(descriptor, 0, m_image.size());
    QString reason;
    if (!fileIo().sync(descriptor, reason))
        fail(QStringLiteral("scrittura su disco del file \"%1\" non riuscita (%2)")
                 .arg(native(m_path), reason));
}

void TableFile::endExclusiveWrite() noexcept
{
    try {
        writeBatch();
    } catch (...) {
        // Reported where the run wrote last; the image is read again at the next Refresh.
    }
    m_journal = nullptr;
    if (m_writesInMemory) {
        m_writesInMemory = false;
        m_imageStale = m_imageStale || m_imageHoldsPreview; // the next Refresh reads the file again
        m_imageHoldsPreview = false;
    }
    if (!m_familyLock)
        return;
    if (m_familyLock->held()) {
        yieldNow(); // a run ends with a flush of each of its tables: the caller has a turn between them
        QString ignored;
        (void)fileIo().sync(m_familyLock->descriptor(0), ignored); // a failure was reported by flushWrites
    }
    releaseHold();
}

void TableFile::releaseHold() noexcept
{
    m_imageReadUnderHold = false;
    closeWriteHandle(); // it may use the descriptor about to be closed
    m_familyLock.reset();
    m_familyFiles.clear();
    m_folderMark.reset();
}

} // namespace sostavo

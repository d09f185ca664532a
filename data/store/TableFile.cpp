#include "data/store/TableFile.h"

#include "data/YieldHook.h"

#include "data/Alias.h"
#include "data/Errors.h"
#include "data/PasswordSource.h"
#include "data/paradox/Crypt.h"
#include "data/platform/FileChecks.h"
#include "data/platform/SystemErrors.h"
#include "data/platform/SystemFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>

namespace sostavo
{

namespace
{

// A file is read, or compared with the copy in memory, in pieces of this size, a few milliseconds
// each, with a turn for the caller (yieldNow) after each one.
constexpr qint64 ReadPiece = 1 << 20;

// An image of a table is read once and then walked record by record. Where the system offers
// huge pages on request, the image asks for them: a table of a hundred megabytes then costs a few
// dozen page faults instead of tens of thousands. Only advice: the bytes are the same either way.
QByteArray newImage(qint64 size)
{
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    adviseHugePages(bytes.data(), static_cast<std::size_t>(size));
    return bytes;
}

// Every data block starts with its next and previous block numbers and the offset of its last
// record (BlockChain.cpp); the records follow.
constexpr std::int64_t BlockHeaderSize = 6;

// A file whose modification time lies this close to the moment it was read may have been
// changed again within the same timestamp tick (FAT and SMB keep 2-second times), so an
// unchanged time proves nothing for it.
constexpr int RacyWindowSeconds = 2;

QString lowerFirst(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

QString withoutFinalStop(QString text)
{
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

} // namespace

TableFile::TableFile(QString tableName) : m_tableName(std::move(tableName)) {}

TableFile::~TableFile()
{
    endExclusiveWrite();
}

void TableFile::fail(const QString& cause) const
{
    throw StoreError(QStringLiteral("Tabella \"%1\": %2.").arg(m_tableName, cause));
}

// ---- finding and reading the file --------------------------------------------------------

QString TableFile::locateFile(const QString& databaseName) const
{
    QString folder;
    try {
        folder = resolveAlias(databaseName);
    } catch (const StoreError& error) {
        fail(lowerFirst(withoutFinalStop(error.text())));
    }

    QString fileName = m_tableName;
    if (!fileName.contains(QLatin1Char('.')))
        fileName += QStringLiteral(".DB");

    const QDir dir(folder);
    const QString exact = dir.filePath(fileName);
    if (QFileInfo(exact).isFile())
        return exact;

    // The tables come from a system whose file names ignore case: "MGART.DB" is "mgart.DB". A
    // folder that has the name is found too, so that it is refused for what it is (see
    // readWholeFile) rather than taken for a missing table.
    QStringList matches;
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0)
            matches << entry;
    }
    if (matches.isEmpty()) {
        if (folderAccessDenied(folder))
            fail(QStringLiteral("accesso alla cartella \"%1\" negato: il file \"%2\" non si può cercare")
                     .arg(QDir::toNativeSeparators(folder), fileName));
        fail(QStringLiteral("il file \"%1\" non esiste nella cartella \"%2\"")
                 .arg(fileName, QDir::toNativeSeparators(folder)));
    }
    if (matches.size() > 1)
        fail(
            QStringLiteral(
                "nella cartella \"%1\" ci sono più file che differiscono solo per maiuscole e minuscole (%2)")
                .arg(QDir::toNativeSeparators(folder), matches.join(QStringLiteral(", "))));
    return dir.filePath(matches.first());
}

QByteArray TableFile::readWholeFile(const QString& path, Snapshot& snapshot,
                                    const QByteArray* unlessEqualTo) const
{
    const QString nativePath = QDir::toNativeSeparators(path);
    // Opening a FIFO would wait for a writer and reading a device might never end.
    if (const QString problem = regularFileProblem(path); !problem.isEmpty())
        fail(problem);
    const QFileInfo before(path);
    if (!before.exists())
        fail(QStringLiteral("il file \"%1\" non esiste più").arg(nativePath));
    snapshot.size = before.size();
    snapshot.modified = before.lastModified();
    snapshot.readAt = QDateTime::currentDateTimeUtc();
    snapshot.throughHold = held(); // openTableFile reads through the held descriptor

    QFile file(path);
    if (!openTableFile(file, QIODevice::ReadOnly)) {
        if (file.error() == QFileDevice::PermissionsError)
            fail(QStringLiteral("accesso al file \"%1\" negato").arg(nativePath));
        fail(QStringLiteral("impossibile leggere il file \"%1\" (%2)")
                 .arg(nativePath, fileErrorMessage(file)));
    }
    if (const QString problem = openFileProblem(file.handle(), path); !problem.isEmpty())
        fail(problem);
    const auto readFailed = [&] {
        fail(QStringLiteral("impossibile leggere il file \"%1\" (%2)")
                 .arg(nativePath, fileErrorMessage(file)));
    };
    const qint64 size = file.size();
    if (size < 0 || size > std::numeric_limits<qsizetype>::max() / 2)
        readFailed();
    // Refused before a byte is read: the records' offsets are kept in 4 bytes (recordOffsets).
    if (size > paradox::MaxTableFileSize)
        fail(QStringLiteral("il file \"%1\" supera i 4 GB (%2 byte), più di quanto una tabella Paradox "
                            "può occupare")
                 .arg(nativePath)
                 .arg(size));

    // Compared piece by piece first: an unchanged table of a hundred megabytes costs one pass
    // over the file and no second copy of it.
    qint64 done = 0;
    QByteArray bytes;
    if (unlessEqualTo && unlessEqualTo->size() == size) {
        QByteArray piece(static_cast<qsizetype>(std::min(ReadPiece, std::max<qint64>(size, 1))),
                         Qt::Uninitialized);
        while (done < size) {
            const qint64 n = file.read(piece.data(), std::min<qint64>(piece.size(), size - done));
            if (n <= 0)
                break;
            if (std::memcmp(piece.constData(), unlessEqualTo->constData() + done,
                            static_cast<std::size_t>(n)) != 0) {
                bytes = newImage(size);
                std::memcpy(bytes.data(), unlessEqualTo->constData(), static_cast<std::size_t>(done));
                std::memcpy(bytes.data() + done, piece.constData(), static_cast<std::size_t>(n));
                done += n;
                break;
            }
            done += n;
            yieldNow();
        }
        if (bytes.isNull() && done == size) {
            char extra;
            if (file.read(&extra, 1) == 0)
                return QByteArray(); // the same bytes as in memory
            snapshot.size = -1;      // growing while we read: read it whole
            file.seek(0);
            done = 0;
        }
    }

    if (bytes.isNull())
        bytes = newImage(size);
    while (done < size) {
        const qint64 n = file.read(bytes.data() + done, std::min(ReadPiece, size - done));
        if (n < 0)
            readFailed();
        if (n == 0)
            break;
        done += n;
        yieldNow();
    }
    if (done < size) {
        bytes.truncate(static_cast<qsizetype>(done)); // shrank while we read
        snapshot.size = -1;
    }
    const QByteArray rest = file.readAll(); // grew while we read
    if (file.error() != QFileDevice::NoError)
        readFailed();
    if (!rest.isEmpty()) {
        bytes.append(rest);
        snapshot.size = -1;
    }
    return bytes;
}

QByteArray TableFile::readAgain(bool mayBeUnchanged, Snapshot& snapshot)
{
    QByteArray bytes = readWholeFile(m_path, snapshot, mayBeUnchanged && !m_imageStale ? &m_image : nullptr);
    if (bytes.isNull()) { // unchanged
        m_snapshot = snapshot;
        m_imageReadUnderHold = snapshot.throughHold && held();
    }
    return bytes;
}

bool TableFile::fileUnchangedSinceRead() const
{
    if (m_snapshot.size < 0)
        return false;
    const QFileInfo now(m_path);
    return now.exists() && now.size() == m_snapshot.size && now.lastModified() == m_snapshot.modified &&
           m_snapshot.modified < m_snapshot.readAt.addSecs(-RacyWindowSeconds);
}

// Nothing of the current state is changed when the file is refused.
TableFile::Parsed TableFile::parse(QByteArray bytes, const Snapshot& snapshot) const
{
    const QByteArrayView view(bytes);
    const auto password = [this](const paradox::TableHeader& header,
                                 const paradox::TextCodec& codec) -> std::optional<std::uint32_t> {
        if (m_matchedWord != 0 && header.passwordWord == m_matchedWord)
            return m_matchedWord;
        return givenPasswordWord(m_passwords.get(), m_tableName, header, codec);
    };
    paradox::TableHeader header = paradox::parseHeader(view, bytes.size(), m_tableName, password);
    QByteArray plain;
    if (header.passwordWord != 0) {
        plain = newImage(bytes.size());
        paradox::decryptDataBlocks(header, view, reinterpret_cast<unsigned char*>(plain.data()), m_tableName);
    }
    std::vector<std::uint32_t> offsets =
        paradox::recordOffsets(header, plain.isNull() ? view : QByteArrayView(plain), m_tableName);
    std::shared_ptr<const paradox::TextCodec> codec = paradox::TextCodec::forHeader(header);

    if (header.recordSize <= 0 || offsets.size() >= static_cast<std::size_t>(INT_MAX))
        fail(QStringLiteral("numero di record non valido"));
    for (const std::uint32_t offset : offsets) {
        if (offset > bytes.size() - header.recordSize)
            fail(QStringLiteral("un record cade fuori dal file"));
    }
    return Parsed{std::move(bytes),   snapshot,         std::move(header),
                  std::move(offsets), std::move(codec), std::move(plain)};
}

void TableFile::adopt(Parsed parsed)
{
    m_header = std::move(parsed.header);
    m_offsets = std::move(parsed.offsets);
    m_codec = std::move(parsed.codec);
    m_image = std::move(parsed.bytes);
    m_plain = std::move(parsed.plain);
    if (m_header.passwordWord != 0)
        m_matchedWord = m_header.passwordWord;
    m_snapshot = parsed.snapshot;
    m_imageStale = false;
    m_imageReadUnderHold = parsed.snapshot.throughHold && held();
    m_batch.clear();
    std::vector<int> fieldStarts;
    for (const paradox::FieldDef& field : m_header.fields)
        fieldStarts.push_back(field.offset);
    std::sort(fieldStarts.begin(), fieldStarts.end());
    m_batch.setLayout(m_header.headerSize, m_header.blockSize, std::move(fieldStarts),
                      journal::keyFieldsOf(m_header));
    if (m_plain.isNull()) {
        m_batch.setEncrypted({});
    } else {
        // The record whose byte a file byte carries: found from the plain byte's place in its block.
        m_batch.setEncrypted([header = m_header](std::int64_t offset) -> std::int64_t {
            const std::int64_t plain = paradox::plainOffsetOf(header, offset);
            const std::int64_t inBlock = (plain - header.headerSize) % header.blockSize;
            if (inBlock < BlockHeaderSize)
                return -1;
            return plain - (inBlock - BlockHeaderSize) % header.recordSize;
        });
    }
    closeWriteHandle(); // the file may have been replaced: reopen it for the next write
}

void TableFile::close()
{
    endExclusiveWrite();
    m_journal = nullptr;
    m_batch.clear();
    closeWriteHandle();
    m_image.clear();
    m_plain = QByteArray();
    m_offsets.clear();
}

// ---- writing ----------------------------------------------------------------------------

void TableFile::changeRecord(std::uint32_t record, const char* newBytes)
{
    if (!m_plain.isNull()) {
        changeEncryptedRecord(record, newBytes);
        return;
    }
    const std::int64_t offset = m_offsets[record];
    char* inImage = m_image.data() + offset;
    if (m_writesInMemory) {
        // A preview: the image takes the record, the file never does.
        std::memcpy(inImage, newBytes, static_cast<std::size_t>(m_header.recordSize));
        m_imageHoldsPreview = true;
    } else if (held()) {
        m_batch.markDirty(offset, m_header.recordSize, inImage, record);
        std::memcpy(inImage, newBytes, static_cast<std::size_t>(m_header.recordSize));
        if (m_batch.full())
            writeBatch();
    } else {
        // Outside a run the record goes to the disk now; when it cannot, the cursor keeps it in
        // edit state and the image keeps what the disk holds.
        m_batch.markDirty(offset, m_header.recordSize, inImage, record);
        QByteArray asRead(inImage, m_header.recordSize);
        std::memcpy(inImage, newBytes, static_cast<std::size_t>(m_header.recordSize));
        try {
            writeBatch();
        } catch (...) {
            std::memcpy(inImage, asRead.constData(), static_cast<std::size_t>(m_header.recordSize));
            m_imageStale = false;
            throw;
        }
    }
}

// The record changes in the decrypted copy, and each plain byte that changes changes the one byte
// of the image that carries it; the batch keeps the chunks those bytes lie in as they were read.
void TableFile::changeEncryptedRecord(std::uint32_t record, const char* newBytes)
{
    const std::int64_t offset = m_offsets[record];
    const int size = m_header.recordSize;
    char* plain = m_plain.data() + offset;
    char* image = m_image.data();
    const std::int64_t dataStart = m_header.headerSize;
    const auto chunkOf = [dataStart](std::int64_t at) {
        return dataStart + (at - dataStart) / paradox::CryptChunkSize * paradox::CryptChunkSize;
    };

    // Outside a run the record goes to the disk now; when it cannot, the image keeps what the disk
    // holds. A record lies within its block, so its chunks are contiguous.
    const bool writeNow = !m_writesInMemory && !held();
    const std::int64_t chunksFrom = chunkOf(offset);
    const std::int64_t chunksTo = chunkOf(offset + size - 1) + paradox::CryptChunkSize;
    QByteArray plainAsRead;
    QByteArray chunksAsRead;
    if (writeNow) {
        plainAsRead = QByteArray(plain, size);
        chunksAsRead = QByteArray(image + chunksFrom, chunksTo - chunksFrom);
    }

    for (int i = 0; i < size; ++i) {
        if (plain[i] == newBytes[i])
            continue;
        const paradox::FileByte cipher =
            paradox::encryptedByteAt(m_header, offset + i, static_cast<unsigned char>(newBytes[i]));
        if (!m_writesInMemory) {
            const std::int64_t chunk = chunkOf(cipher.offset);
            m_batch.markDirty(chunk, paradox::CryptChunkSize, image + chunk);
        }
        image[cipher.offset] = static_cast<char>(cipher.value);
        plain[i] = newBytes[i];
    }

    if (m_writesInMemory) {
        m_imageHoldsPreview = true;
    } else if (!writeNow) {
        if (m_batch.full())
            writeBatch();
    } else {
        try {
            writeBatch();
        } catch (...) {
            std::memcpy(plain, plainAsRead.constData(), static_cast<std::size_t>(size));
            std::memcpy(image + chunksFrom, chunksAsRead.constData(),
                        static_cast<std::size_t>(chunksAsRead.size()));
            m_imageStale = false;
            throw;
        }
    }
}

void TableFile::closeWriteHandle()
{
    m_writeHandle.reset();
}

// The descriptor writes go through: the held one during a run, else a read-write handle opened
// on first need.
int TableFile::writeDescriptor()
{
    if (m_familyLock && m_familyLock->held())
        return m_familyLock->descriptor(0);
    if (!m_writeHandle) {
        const QString nativePath = QDir::toNativeSeparators(m_path);
        auto handle = std::make_unique<QFile>(m_path);
        if (!handle->open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
            if (handle->error() == QFileDevice::PermissionsError || QFileInfo(m_path).exists())
                fail(QStringLiteral("impossibile scrivere nel file \"%1\": accesso in scrittura negato (%2)")
                         .arg(nativePath, fileErrorMessage(*handle)));
            fail(QStringLiteral("impossibile scrivere: il file \"%1\" non esiste più").arg(nativePath));
        }
        m_writeHandle = std::move(handle);
    }
    return m_writeHandle->handle();
}

void TableFile::writeBatch()
{
    if (m_batch.empty())
        return;
    try {
        WriteBatch::Target target;
        target.descriptor = writeDescriptor();
        target.journal = m_journal;
        target.journalFile = m_journalFile;
        target.tableName = m_tableName;
        target.path = m_path;
        m_batch.write(target, QByteArrayView(m_image));
    } catch (...) {
        m_batch.clear();
        m_imageStale = true;
        closeWriteHandle();
        throw;
    }
}

bool TableFile::openTableFile(QFile& file, QIODevice::OpenMode mode) const
{
    if (!m_familyLock || !m_familyLock->held())
        return file.open(mode);
    // The shared descriptor's position is of no concern: every access seeks or is positioned.
    if (!file.open(m_familyLock->descriptor(0), mode & ~QIODevice::ExistingOnly,
                   QFileDevice::DontCloseHandle))
        return false;
    return file.seek(0);
}

} // namespace sostavo

#include "data/ParadoxTable.h"

#include "data/Alias.h"
#include "data/Errors.h"
#include "data/FileChecks.h"
#include "data/TableFamilyLock.h"
#include "data/YieldHook.h"
#include "data/paradox/RecordDiff.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>

namespace sostavo
{

namespace
{

// A file whose modification time lies this close to the moment it was read may have been
// changed again within the same timestamp tick (FAT and SMB keep 2-second times), so an
// unchanged time proves nothing for it.
constexpr int RacyWindowSeconds = 2;

// A file is read, or compared with the copy in memory, in pieces of this size, a few milliseconds
// each, with a turn for the caller (yieldNow) after each one.
constexpr qint64 ReadPiece = 1 << 20;

// The loops over every record of a table let the caller have a turn once every so many records.
constexpr unsigned RecordsBetweenYields = 1 << 14;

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

ParadoxTable::ParadoxTable(QString databaseName, QString tableName, QString indexFieldNames)
    : m_databaseName(std::move(databaseName)), m_tableName(std::move(tableName)),
      m_indexFieldNames(std::move(indexFieldNames))
{
}

ParadoxTable::~ParadoxTable()
{
    EndExclusiveWrite();
}

// ---- errors and helpers ------------------------------------------------------------------

void ParadoxTable::fail(const QString& cause) const
{
    throw StoreError(QStringLiteral("Tabella \"%1\": %2.").arg(m_tableName, cause));
}

void ParadoxTable::requireActive() const
{
    if (!m_active)
        fail(QStringLiteral("la tabella non è aperta"));
}

std::uint32_t ParadoxTable::recordAt(int walkPosition) const
{
    return m_order.empty() ? static_cast<std::uint32_t>(walkPosition)
                           : m_order[static_cast<std::size_t>(walkPosition)];
}

const unsigned char* ParadoxTable::recordBytes(std::uint32_t record) const
{
    return reinterpret_cast<const unsigned char*>(m_file.constData()) + m_offsets[record];
}

const paradox::TableHeader& ParadoxTable::header() const
{
    requireActive();
    return m_header;
}

const paradox::TextCodec& ParadoxTable::textCodec() const
{
    requireActive();
    return *m_codec;
}

QByteArrayView ParadoxTable::currentRecordBytes() const
{
    if (!m_active || m_current < 0)
        return {};
    if (m_editing)
        return QByteArrayView(m_editBuffer);
    return QByteArrayView(reinterpret_cast<const char*>(recordBytes(recordAt(m_current))),
                          m_header.recordSize);
}

int ParadoxTable::fieldIndexOrThrow(const QString& name)
{
    // The run reads the same few fields millions of times: remember each spelling once.
    const auto cached = m_fieldByName.constFind(name);
    if (cached != m_fieldByName.cend())
        return cached.value();
    const int index = m_header.fieldIndex(name);
    if (index < 0)
        fail(QStringLiteral("il campo \"%1\" non esiste").arg(name));
    m_fieldByName.insert(name, index);
    return index;
}

// ---- finding and reading the file --------------------------------------------------------

QString ParadoxTable::locateFile() const
{
    QString folder;
    try {
        folder = resolveAlias(m_databaseName);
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

    // The tables come from a system whose file names ignore case: "MGART.DB" is "mgart.DB".
    QStringList matches;
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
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

QByteArray ParadoxTable::readWholeFile(const QString& path, Snapshot& snapshot,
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

    QFile file(path);
    if (!openTableFile(file, QIODevice::ReadOnly)) {
        if (file.error() == QFileDevice::PermissionsError)
            fail(QStringLiteral("accesso al file \"%1\" negato").arg(nativePath));
        fail(QStringLiteral("impossibile leggere il file \"%1\" (%2)").arg(nativePath, file.errorString()));
    }
    if (const QString problem = openFileProblem(file.handle(), path); !problem.isEmpty())
        fail(problem);
    const auto readFailed = [&] {
        fail(QStringLiteral("impossibile leggere il file \"%1\" (%2)").arg(nativePath, file.errorString()));
    };
    const qint64 size = file.size();
    if (size < 0 || size > std::numeric_limits<qsizetype>::max() / 2)
        readFailed();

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
                bytes = QByteArray(static_cast<qsizetype>(size), Qt::Uninitialized);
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
        bytes = QByteArray(static_cast<qsizetype>(size), Qt::Uninitialized);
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

bool ParadoxTable::fileUnchangedSinceRead() const
{
    if (m_snapshot.size < 0)
        return false;
    const QFileInfo now(m_filePath);
    return now.exists() && now.size() == m_snapshot.size && now.lastModified() == m_snapshot.modified &&
           m_snapshot.modified < m_snapshot.readAt.addSecs(-RacyWindowSeconds);
}

// Parses bytes and replaces the table's contents with them. Nothing of the current state is
// changed when the file is refused.
void ParadoxTable::load(QByteArray bytes, const Snapshot& snapshot)
{
    const QByteArrayView view(bytes);
    paradox::TableHeader header = paradox::parseHeader(view, bytes.size(), m_tableName);
    std::vector<std::int64_t> offsets = paradox::recordOffsets(header, view, m_tableName);
    std::shared_ptr<const paradox::TextCodec> codec = paradox::TextCodec::forHeader(header);

    if (header.recordSize <= 0 || offsets.size() >= static_cast<std::size_t>(INT_MAX))
        fail(QStringLiteral("numero di record non valido"));
    for (const std::int64_t offset : offsets) {
        if (offset < 0 || offset > bytes.size() - header.recordSize)
            fail(QStringLiteral("un record cade fuori dal file"));
    }

    std::vector<int> indexFields;
    const QStringList names = m_indexFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& rawName : names) {
        const QString name = rawName.trimmed();
        if (name.isEmpty())
            continue;
        const int index = header.fieldIndex(name);
        if (index < 0)
            fail(QStringLiteral("il campo \"%1\" dell'ordinamento non esiste").arg(name));
        if (header.fields[static_cast<std::size_t>(index)].isBlob())
            fail(QStringLiteral("il campo \"%1\" non può ordinare la tabella").arg(name));
        indexFields.push_back(index);
    }

    m_header = std::move(header);
    m_offsets = std::move(offsets);
    m_codec = std::move(codec);
    m_file = std::move(bytes);
    m_snapshot = snapshot;
    m_indexFields = std::move(indexFields);
    m_identityFields = m_indexFields;
    if (m_identityFields.empty()) {
        for (int i = 0; i < m_header.primaryKeyFields; ++i)
            m_identityFields.push_back(i);
    }
    m_fieldByName.clear();
    m_keySlots.clear();
    m_keyLookupBuilt = false;
    m_orderStale = false;
    m_imageStale = false;
    m_batch.clear();
    m_batch.setLayout(m_header.headerSize, m_header.blockSize);
    m_current = m_offsets.empty() ? -1 : 0; // a record of this image until the caller places it
    buildWalkOrder();
    closeWriteHandle(); // the file may have been replaced: reopen it for the next write
}

// ---- walk order and key lookup -----------------------------------------------------------

void ParadoxTable::buildWalkOrder()
{
    m_order.clear();
    m_sortedByValue = false;
    if (m_indexFields.empty())
        return;

    // A keyed table keeps its records in key order along the block chain, so an order on the
    // key (or on its leading fields) is the chain's own.
    bool keyPrefix = static_cast<int>(m_indexFields.size()) <= m_header.primaryKeyFields;
    for (std::size_t i = 0; keyPrefix && i < m_indexFields.size(); ++i)
        keyPrefix = m_indexFields[i] == static_cast<int>(i);
    if (keyPrefix)
        return;

    // Otherwise sort by the stored bytes: numbers are encoded to sort bytewise, and Alpha in the
    // byte order of the code page. Stable, so equal values keep the chain's order. Sorted aside
    // while the caller has its turns, and put in place whole.
    std::vector<std::uint32_t> order(m_offsets.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<std::uint32_t>(i);
    YieldEvery yield(RecordsBetweenYields);
    std::stable_sort(order.begin(), order.end(), [this, &yield](std::uint32_t a, std::uint32_t b) {
        yield.step();
        const unsigned char* ra = recordBytes(a);
        const unsigned char* rb = recordBytes(b);
        for (const int index : m_indexFields) {
            const paradox::FieldDef& field = m_header.fields[static_cast<std::size_t>(index)];
            const int c =
                std::memcmp(ra + field.offset, rb + field.offset, static_cast<std::size_t>(field.width));
            if (c != 0)
                return c < 0;
        }
        return false;
    });
    m_order = std::move(order);
    m_sortedByValue = true;
}

namespace
{

std::size_t hashBytes(const unsigned char* bytes, int size)
{
    // FNV-1a: a few bytes per key, no need for more.
    std::uint64_t h = 1469598103934665603ULL;
    for (int i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= 1099511628211ULL;
    }
    return static_cast<std::size_t>(h ^ (h >> 29));
}

} // namespace

// The field FindKey searches: the first of IndexFieldNames, else the first key field.
static int searchFieldOf(const std::vector<int>& indexFields, int primaryKeyFields)
{
    if (!indexFields.empty())
        return indexFields.front();
    return primaryKeyFields > 0 ? 0 : -1;
}

void ParadoxTable::buildKeyLookup()
{
    // Open addressing over walk positions (+1, 0 = empty): four bytes per slot and no copy of
    // the keys, which stay in the file image. Filled in walk order, so a duplicate value keeps
    // the first position.
    const int searchField = searchFieldOf(m_indexFields, m_header.primaryKeyFields);
    const paradox::FieldDef& field = m_header.fields[static_cast<std::size_t>(searchField)];
    std::size_t capacity = 16;
    while (capacity < m_offsets.size() * 2)
        capacity *= 2;
    std::vector<std::uint32_t> lookup(capacity, 0); // put in place whole: the caller has turns meanwhile
    const std::size_t mask = capacity - 1;
    YieldEvery yield(RecordsBetweenYields);
    for (int position = 0; position < static_cast<int>(m_offsets.size()); ++position) {
        yield.step();
        const unsigned char* key = recordBytes(recordAt(position)) + field.offset;
        std::size_t slot = hashBytes(key, field.width) & mask;
        while (lookup[slot] != 0) {
            const unsigned char* other =
                recordBytes(recordAt(static_cast<int>(lookup[slot] - 1))) + field.offset;
            if (std::memcmp(key, other, static_cast<std::size_t>(field.width)) == 0)
                break;
            slot = (slot + 1) & mask;
        }
        if (lookup[slot] == 0)
            lookup[slot] = static_cast<std::uint32_t>(position) + 1;
    }
    m_keySlots = std::move(lookup);
    m_keyLookupBuilt = true;
}

// The bytes of the fields that identify a record (index or key fields), one after the other.
QByteArrayView ParadoxTable::keyBytes(std::uint32_t record, const std::vector<int>& fields,
                                      QByteArray& scratch) const
{
    scratch.clear();
    const unsigned char* bytes = recordBytes(record);
    for (const int index : fields) {
        const paradox::FieldDef& field = m_header.fields[static_cast<std::size_t>(index)];
        scratch.append(reinterpret_cast<const char*>(bytes + field.offset), field.width);
    }
    return QByteArrayView(scratch);
}

// Where the record that was current before a reload is now: the same key (and, among equal
// keys, the same bytes); if it is gone, the nearest following one, else the first. Tables
// without index or key fields keep the position.
int ParadoxTable::findPositionOf(const QByteArray& key, const QByteArray& wholeRecord, int oldPosition) const
{
    const int count = static_cast<int>(m_offsets.size());
    if (count == 0)
        return -1;
    if (m_identityFields.empty())
        return oldPosition >= 0 && oldPosition < count ? oldPosition : 0;

    QByteArray scratch;
    int firstEqual = -1;
    int firstAfter = -1;
    YieldEvery yield(RecordsBetweenYields);
    for (int position = 0; position < count; ++position) {
        yield.step();
        const std::uint32_t record = recordAt(position);
        const QByteArrayView candidate = keyBytes(record, m_identityFields, scratch);
        const int c = candidate.compare(QByteArrayView(key));
        if (c == 0) {
            if (std::memcmp(recordBytes(record), wholeRecord.constData(),
                            static_cast<std::size_t>(m_header.recordSize)) == 0)
                return position;
            if (firstEqual < 0)
                firstEqual = position;
        } else if (c > 0 && firstAfter < 0) {
            firstAfter = position;
        }
    }
    if (firstEqual >= 0)
        return firstEqual;
    if (!m_sortedByValue) {
        // The chain order follows the engine's collation, not the bytes: the record that took
        // the old position is the one that followed the removed record.
        return oldPosition >= 0 && oldPosition < count ? oldPosition : 0;
    }
    return firstAfter >= 0 ? firstAfter : 0;
}

// ---- opening and refreshing --------------------------------------------------------------

void ParadoxTable::SetActive(bool active)
{
    if (active == m_active)
        return;
    if (!active) {
        m_editing = false;
        m_editBuffer.clear();
        EndExclusiveWrite();
        m_journal = nullptr;
        m_batch.clear();
        closeWriteHandle();
        m_active = false;
        m_file.clear();
        m_offsets.clear();
        m_order.clear();
        m_keySlots.clear();
        m_keyLookupBuilt = false;
        m_fieldByName.clear();
        m_current = -1;
        m_justLoaded = false;
        return;
    }

    const QString path = locateFile();
    m_filePath = path;
    Snapshot snapshot;
    QByteArray bytes = readWholeFile(path, snapshot);
    load(std::move(bytes), snapshot);
    m_active = true;
    m_current = m_offsets.empty() ? -1 : 0;
    m_justLoaded = true;
    notifyCursorMoved();
}

void ParadoxTable::Refresh()
{
    requireActive();
    settlePendingEdit();
    if (m_imageHoldsPreview) { // the preview's changes live in the image only: reading would drop them
        notifyCursorMoved();
        return;
    }
    writeBatch();

    const bool justLoaded = m_justLoaded;
    m_justLoaded = false;
    if (justLoaded && !m_orderStale && !m_imageStale && fileUnchangedSinceRead()) {
        notifyCursorMoved();
        return;
    }

    Snapshot snapshot;
    QByteArray bytes = readWholeFile(m_filePath, snapshot, m_orderStale || m_imageStale ? nullptr : &m_file);
    if (bytes.isNull()) { // unchanged
        m_snapshot = snapshot;
        notifyCursorMoved();
        return;
    }

    QByteArray key;
    QByteArray wholeRecord;
    const int oldPosition = m_current;
    if (m_current >= 0) {
        const std::uint32_t record = recordAt(m_current);
        keyBytes(record, m_identityFields, key);
        wholeRecord = QByteArray(reinterpret_cast<const char*>(recordBytes(record)), m_header.recordSize);
    }
    load(std::move(bytes), snapshot);
    m_current = findPositionOf(key, wholeRecord, oldPosition);
    notifyCursorMoved();
}

// ---- moving ------------------------------------------------------------------------------

int ParadoxTable::RecordCount()
{
    requireActive();
    return static_cast<int>(m_offsets.size());
}

void ParadoxTable::First()
{
    requireActive();
    settlePendingEdit();
    m_current = m_offsets.empty() ? -1 : 0;
    notifyCursorMoved();
}

void ParadoxTable::Next()
{
    requireActive();
    settlePendingEdit();
    if (m_current >= 0 && m_current + 1 < static_cast<int>(m_offsets.size()))
        ++m_current;
    notifyCursorMoved();
}

bool ParadoxTable::FindKey(const FieldValue& value)
{
    requireActive();
    settlePendingEdit();
    const int searchField = searchFieldOf(m_indexFields, m_header.primaryKeyFields);
    if (searchField < 0)
        fail(QStringLiteral("la tabella non ha un indice su cui cercare"));
    const paradox::FieldDef& field = m_header.fields[static_cast<std::size_t>(searchField)];

    // The value goes through the field as a write would: converted, and a text cut to the width.
    const QByteArray key = paradox::encodeField(field, value, *m_codec, m_tableName);
    if (key.size() != field.width)
        fail(QStringLiteral("valore di ricerca non valido per il campo \"%1\"").arg(field.name));
    if (m_offsets.empty())
        return false;
    if (!m_keyLookupBuilt)
        buildKeyLookup();

    const unsigned char* wanted = reinterpret_cast<const unsigned char*>(key.constData());
    const std::size_t mask = m_keySlots.size() - 1;
    std::size_t slot = hashBytes(wanted, field.width) & mask;
    while (m_keySlots[slot] != 0) {
        const int position = static_cast<int>(m_keySlots[slot] - 1);
        if (std::memcmp(recordBytes(recordAt(position)) + field.offset, wanted,
                        static_cast<std::size_t>(field.width)) == 0) {
            m_current = position;
            notifyCursorMoved();
            return true;
        }
        slot = (slot + 1) & mask;
    }
    return false;
}

// ---- reading and editing -----------------------------------------------------------------

FieldValue ParadoxTable::ReadField(const QString& name)
{
    requireActive();
    const int index = fieldIndexOrThrow(name);
    if (m_current < 0)
        return FieldValue::null();
    const unsigned char* record = m_editing ? reinterpret_cast<const unsigned char*>(m_editBuffer.constData())
                                            : recordBytes(recordAt(m_current));
    return paradox::decodeField(m_header.fields[static_cast<std::size_t>(index)], record, *m_codec,
                                m_tableName);
}

void ParadoxTable::Edit()
{
    requireActive();
    if (m_editing)
        return;
    if (m_current < 0)
        fail(QStringLiteral("nessun record da modificare"));
    // The buffer keeps its allocation from one edit to the next: a run edits a million records.
    m_editBuffer.resize(m_header.recordSize);
    std::memcpy(m_editBuffer.data(), recordBytes(recordAt(m_current)),
                static_cast<std::size_t>(m_header.recordSize));
    m_editing = true;
}

QByteArray ParadoxTable::encodeForWrite(int index, const FieldValue& value)
{
    const paradox::FieldDef& field = m_header.fields[static_cast<std::size_t>(index)];
    if (field.isBlob())
        fail(QStringLiteral("il campo \"%1\" è un campo BLOb e non può essere modificato").arg(field.name));
    // Key values fix the record's place in its block and in the primary index; changing one in
    // place would leave both wrong.
    if (index < m_header.primaryKeyFields)
        fail(QStringLiteral("il campo \"%1\" fa parte della chiave primaria e non può essere modificato")
                 .arg(field.name));
    QByteArray bytes = paradox::encodeField(field, value, *m_codec, m_tableName);
    if (bytes.size() != field.width || field.offset < 0 || field.offset + field.width > m_header.recordSize)
        fail(QStringLiteral("valore non valido per il campo \"%1\"").arg(field.name));
    return bytes;
}

void ParadoxTable::WriteField(const QString& name, const FieldValue& value)
{
    requireActive();
    const int index = fieldIndexOrThrow(name);
    if (!m_editing)
        fail(QStringLiteral("il record non è in modifica: impossibile scrivere il campo \"%1\"").arg(name));
    const QByteArray bytes = encodeForWrite(index, value);
    const paradox::FieldDef& field = m_header.fields[static_cast<std::size_t>(index)];
    std::memcpy(m_editBuffer.data() + field.offset, bytes.constData(), static_cast<std::size_t>(field.width));
}

void ParadoxTable::CheckWritable(const QString& name, const FieldValue& value)
{
    requireActive();
    (void)encodeForWrite(fieldIndexOrThrow(name), value);
}

void ParadoxTable::Cancel()
{
    m_editing = false;
    m_editBuffer.resize(0); // keeps the allocation for the next Edit
}

void ParadoxTable::settlePendingEdit()
{
    if (!m_editing)
        return;
    const QByteArrayView original(reinterpret_cast<const char*>(recordBytes(recordAt(m_current))),
                                  m_header.recordSize);
    if (original == QByteArrayView(m_editBuffer)) {
        Cancel();
        return;
    }
    Post();
}

void ParadoxTable::Post()
{
    requireActive();
    if (!m_editing)
        return;
    const std::uint32_t record = recordAt(m_current);
    const std::int64_t offset = m_offsets[record];
    char* inImage = m_file.data() + offset;
    const QByteArrayView original(inImage, m_header.recordSize);

    int first = 0;
    while (first < m_header.recordSize && original[first] == m_editBuffer[first])
        ++first;
    if (first == m_header.recordSize) {
        Cancel();
        notifyCursorMoved();
        return;
    }
    int last = m_header.recordSize - 1;
    while (original[last] == m_editBuffer[last])
        --last;

    RecordChange change;
    if (m_changeObserver)
        change = paradox::recordChange(m_header, *m_codec, m_tableName, QFileInfo(m_filePath).fileName(),
                                       reinterpret_cast<const unsigned char*>(inImage),
                                       reinterpret_cast<const unsigned char*>(m_editBuffer.constData()),
                                       static_cast<std::int64_t>(record) + 1);

    const bool held = m_familyLock && m_familyLock->held();
    if (m_writesInMemory) {
        // A preview: the image takes the record, the file never does.
        std::memcpy(inImage, m_editBuffer.constData(), static_cast<std::size_t>(m_header.recordSize));
        m_imageHoldsPreview = true;
    } else if (held) {
        m_batch.markDirty(offset, m_header.recordSize, inImage);
        std::memcpy(inImage, m_editBuffer.constData(), static_cast<std::size_t>(m_header.recordSize));
        if (m_batch.full()) {
            try {
                writeBatch();
            } catch (...) {
                Cancel();
                throw;
            }
        }
    } else {
        // Outside a run the record goes to the disk now; when it cannot, it stays in edit state
        // and the image keeps what the disk holds.
        m_batch.markDirty(offset, m_header.recordSize, inImage);
        QByteArray asRead(inImage, m_header.recordSize);
        std::memcpy(inImage, m_editBuffer.constData(), static_cast<std::size_t>(m_header.recordSize));
        try {
            writeBatch();
        } catch (...) {
            std::memcpy(inImage, asRead.constData(), static_cast<std::size_t>(m_header.recordSize));
            m_imageStale = false;
            throw;
        }
    }

    for (const int index : m_indexFields) {
        const paradox::FieldDef& field = m_header.fields[static_cast<std::size_t>(index)];
        if (field.offset <= last && first < field.offset + field.width) {
            m_orderStale = true; // the next Refresh sorts again
            if (index == searchFieldOf(m_indexFields, m_header.primaryKeyFields))
                m_keyLookupBuilt = false;
        }
    }
    if (m_changeObserver)
        m_changeObserver(change);
    Cancel();
    notifyCursorMoved();
}

// ---- writing ----------------------------------------------------------------------------

void ParadoxTable::closeWriteHandle()
{
    m_writeHandle.reset();
}

// The descriptor writes go through: the held one during a run, else a read-write handle opened
// on first need.
int ParadoxTable::writeDescriptor()
{
    if (m_familyLock && m_familyLock->held())
        return m_familyLock->descriptor(0);
    if (!m_writeHandle) {
        const QString nativePath = QDir::toNativeSeparators(m_filePath);
        auto handle = std::make_unique<QFile>(m_filePath);
        if (!handle->open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
            if (handle->error() == QFileDevice::PermissionsError || QFileInfo(m_filePath).exists())
                fail(QStringLiteral("impossibile scrivere nel file \"%1\": accesso in scrittura negato (%2)")
                         .arg(nativePath, handle->errorString()));
            fail(QStringLiteral("impossibile scrivere: il file \"%1\" non esiste più").arg(nativePath));
        }
        m_writeHandle = std::move(handle);
    }
    return m_writeHandle->handle();
}

void ParadoxTable::writeBatch()
{
    if (m_batch.empty())
        return;
    try {
        WriteBatch::Target target;
        target.descriptor = writeDescriptor();
        target.journal = m_journal;
        target.journalFile = m_journalFile;
        target.tableName = m_tableName;
        target.path = m_filePath;
        m_batch.write(target, QByteArrayView(m_file));
    } catch (...) {
        m_batch.clear();
        m_imageStale = true;
        closeWriteHandle();
        throw;
    }
}

bool ParadoxTable::openTableFile(QFile& file, QIODevice::OpenMode mode) const
{
    if (!m_familyLock || !m_familyLock->held())
        return file.open(mode);
    // The shared descriptor's position is of no concern: every access seeks or is positioned.
    if (!file.open(m_familyLock->descriptor(0), mode & ~QIODevice::ExistingOnly,
                   QFileDevice::DontCloseHandle))
        return false;
    return file.seek(0);
}

// Encodes the value as WriteField would, then decodes the bytes as ReadField would. The field's
// own refusals are WriteField's too (the edit state apart), so a value is refused here exactly as
// its write would be.
FieldValue ParadoxTable::StoredValue(const QString& name, const FieldValue& value)
{
    requireActive();
    const int index = fieldIndexOrThrow(name);
    const QByteArray bytes = encodeForWrite(index, value);
    paradox::FieldDef alone = m_header.fields[static_cast<std::size_t>(index)];
    alone.offset = 0;
    return paradox::decodeField(alone, reinterpret_cast<const unsigned char*>(bytes.constData()), *m_codec,
                                m_tableName);
}

} // namespace sostavo

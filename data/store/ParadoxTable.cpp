#include "data/store/ParadoxTable.h"

#include "data/Errors.h"
#include "data/paradox/RecordDiff.h"

#include <QFileInfo>
#include <QStringList>

#include <cstring>

namespace sostavo
{

ParadoxTable::ParadoxTable(QString databaseName, QString tableName, QString indexFieldNames)
    : m_databaseName(std::move(databaseName)), m_tableName(std::move(tableName)),
      m_indexFieldNames(std::move(indexFieldNames)), m_file(m_tableName)
{
}

ParadoxTable::~ParadoxTable() = default; // the table file ends a hold as EndExclusiveWrite does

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

const paradox::TableHeader& ParadoxTable::header() const
{
    requireActive();
    return m_file.header();
}

const paradox::TextCodec& ParadoxTable::textCodec() const
{
    requireActive();
    return m_file.codec();
}

QByteArrayView ParadoxTable::currentRecordBytes() const
{
    if (!m_active || m_current < 0)
        return {};
    if (m_editing)
        return QByteArrayView(m_editBuffer);
    return QByteArrayView(reinterpret_cast<const char*>(recordBytes(recordAt(m_current))),
                          m_file.header().recordSize);
}

int ParadoxTable::fieldIndexOrThrow(const QString& name)
{
    // The run reads the same few fields millions of times: remember each spelling once.
    const auto cached = m_fieldByName.constFind(name);
    if (cached != m_fieldByName.cend())
        return cached.value();
    const int index = m_file.header().fieldIndex(name);
    if (index < 0)
        fail(QStringLiteral("il campo \"%1\" non esiste").arg(name));
    m_fieldByName.insert(name, index);
    return index;
}

// Parses bytes and replaces the table's contents with them. Nothing of the current state is
// changed when the file is refused.
void ParadoxTable::load(QByteArray bytes, const TableFile::Snapshot& snapshot)
{
    TableFile::Parsed parsed = m_file.parse(std::move(bytes), snapshot);
    const paradox::TableHeader& header = parsed.header;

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

    m_file.adopt(std::move(parsed));
    m_fieldByName.clear();
    // A record of this image until the caller places it: the walk order is built while the
    // window may have its turns (YieldHook.h).
    m_current = m_file.recordCount() == 0 ? -1 : 0;
    m_walk.rebuild(std::move(indexFields));
}

// ---- opening and refreshing --------------------------------------------------------------

void ParadoxTable::SetActive(bool active)
{
    if (active == m_active)
        return;
    if (!active) {
        m_editing = false;
        m_editBuffer.clear();
        m_file.close();
        m_active = false;
        m_walk.clear();
        m_fieldByName.clear();
        m_current = -1;
        m_justLoaded = false;
        return;
    }

    m_file.locate(m_databaseName);
    open();
}

void ParadoxTable::open()
{
    TableFile::Snapshot snapshot;
    QByteArray bytes = m_file.read(snapshot);
    load(std::move(bytes), snapshot);
    m_active = true;
    m_current = m_file.recordCount() == 0 ? -1 : 0;
    m_justLoaded = true;
    notifyCursorMoved();
}

void ParadoxTable::Refresh()
{
    requireActive();
    settlePendingEdit();
    if (m_file.holdsPreview()) { // the preview's changes live in the image only: reading would drop them
        notifyCursorMoved();
        return;
    }
    m_file.writeBatch();

    const bool justLoaded = m_justLoaded;
    m_justLoaded = false;
    // The run holds the table and its image was read through the hold: no other program can
    // have written the file since, so there is nothing to read (the check before each batch
    // write still compares the blocks it writes).
    if (!m_walk.stale() && m_file.imageCurrentUnderHold()) {
        notifyCursorMoved();
        return;
    }
    // Under a hold the file is read (compared) instead: what the hold protects must have been
    // seen through it, not judged by its size and time.
    if (justLoaded && !m_walk.stale() && !m_file.held() && m_file.unchangedSinceRead()) {
        notifyCursorMoved();
        return;
    }

    TableFile::Snapshot snapshot;
    QByteArray bytes = m_file.readAgain(!m_walk.stale(), snapshot);
    if (bytes.isNull()) { // unchanged
        notifyCursorMoved();
        return;
    }

    QByteArray key;
    QByteArray wholeRecord;
    const int oldPosition = m_current;
    if (m_current >= 0) {
        const std::uint32_t record = recordAt(m_current);
        m_walk.keyBytes(record, key);
        wholeRecord =
            QByteArray(reinterpret_cast<const char*>(recordBytes(record)), m_file.header().recordSize);
    }
    load(std::move(bytes), snapshot);
    m_current = m_walk.findPositionOf(key, wholeRecord, oldPosition);
    notifyCursorMoved();
}

// ---- moving ------------------------------------------------------------------------------

int ParadoxTable::RecordCount()
{
    requireActive();
    return static_cast<int>(m_file.recordCount());
}

void ParadoxTable::First()
{
    requireActive();
    settlePendingEdit();
    m_current = m_file.recordCount() == 0 ? -1 : 0;
    notifyCursorMoved();
}

void ParadoxTable::Next()
{
    requireActive();
    settlePendingEdit();
    if (m_current >= 0 && m_current + 1 < static_cast<int>(m_file.recordCount()))
        ++m_current;
    notifyCursorMoved();
}

const paradox::FieldDef& ParadoxTable::searchFieldDef()
{
    const int searchField = m_walk.searchField();
    if (searchField < 0)
        fail(QStringLiteral("la tabella non ha un indice su cui cercare"));
    const paradox::FieldDef& field = m_file.header().fields[static_cast<std::size_t>(searchField)];
    if (field.width < 0 || field.width > MaxFieldWidth)
        fail(QStringLiteral("valore di ricerca non valido per il campo \"%1\"").arg(field.name));
    return field;
}

bool ParadoxTable::FindKey(const FieldValue& value)
{
    requireActive();
    settlePendingEdit();
    const paradox::FieldDef& field = searchFieldDef();

    // The value goes through the field as a write would: converted, and a text cut to the width.
    unsigned char key[MaxFieldWidth];
    paradox::encodeFieldInto(field, value, m_file.codec(), m_tableName, key);
    if (m_file.recordCount() == 0)
        return false;

    const int position = m_walk.findKey(key);
    if (position < 0)
        return false;
    m_current = position;
    notifyCursorMoved();
    return true;
}

FieldValue ParadoxTable::KeyValue(const FieldValue& value)
{
    requireActive();
    return paradox::storedFieldValue(searchFieldDef(), value, m_file.codec(), m_tableName);
}

// ---- reading and editing -----------------------------------------------------------------

FieldValue ParadoxTable::ReadField(const QString& name)
{
    requireActive();
    return readField(fieldIndexOrThrow(name));
}

FieldValue ParadoxTable::ReadField(const FieldHandle& field)
{
    requireActive();
    return readField(indexOf(field));
}

FieldHandle ParadoxTable::Field(const QString& name)
{
    return FieldHandle(name, m_active ? m_file.header().fieldIndex(name) : -1);
}

int ParadoxTable::indexOf(const FieldHandle& field)
{
    const int index = field.index();
    if (index >= 0 && index < static_cast<int>(m_file.header().fields.size()))
        return index;
    return fieldIndexOrThrow(field.name());
}

const unsigned char* ParadoxTable::currentBytes() const
{
    return m_editing ? reinterpret_cast<const unsigned char*>(m_editBuffer.constData())
                     : recordBytes(recordAt(m_current));
}

FieldValue ParadoxTable::readField(int index)
{
    if (m_current < 0)
        return FieldValue::null();
    return paradox::decodeField(m_file.header().fields[static_cast<std::size_t>(index)], currentBytes(),
                                m_file.codec(), m_tableName);
}

QByteArrayView ParadoxTable::FieldBytes(const FieldHandle& field)
{
    requireActive();
    const int index = indexOf(field);
    if (m_current < 0)
        return {};
    const paradox::FieldDef& def = m_file.header().fields[static_cast<std::size_t>(index)];
    return QByteArrayView(reinterpret_cast<const char*>(currentBytes()) + def.offset, def.width);
}

// N and $ fields decode and encode alike (FieldDecoder.cpp, FieldEncoder.cpp); the other checks
// are those of checkWritableField, answered here rather than raised. The handle must be resolved:
// one that works by name may name no field at all.
bool ParadoxTable::StoresDoubles(const FieldHandle& field)
{
    if (!m_active)
        return false;
    const paradox::TableHeader& header = m_file.header();
    const int index = field.index();
    if (index < 0 || index >= static_cast<int>(header.fields.size()))
        return false;
    const paradox::FieldDef& def = header.fields[static_cast<std::size_t>(index)];
    if (def.type != paradox::FieldType::Number && def.type != paradox::FieldType::Money)
        return false;
    return index >= header.primaryKeyFields && def.width == 8 && def.offset >= 0 &&
           def.offset + def.width <= header.recordSize;
}

std::optional<QByteArray> ParadoxTable::TextMatchBytes(const FieldHandle& field, const QString& text)
{
    requireActive();
    return paradox::exactTextBytes(m_file.header().fields[static_cast<std::size_t>(indexOf(field))], text,
                                   m_file.codec());
}

void ParadoxTable::Edit()
{
    requireActive();
    if (m_editing)
        return;
    if (m_current < 0)
        fail(QStringLiteral("nessun record da modificare"));
    // The buffer keeps its allocation from one edit to the next: a run edits a million records.
    if (m_editBuffer.size() != m_file.header().recordSize)
        m_editBuffer.resize(m_file.header().recordSize);
    std::memcpy(m_editBuffer.data(), recordBytes(recordAt(m_current)),
                static_cast<std::size_t>(m_file.header().recordSize));
    m_editing = true;
}

void ParadoxTable::checkWritableField(int index)
{
    const paradox::FieldDef& field = m_file.header().fields[static_cast<std::size_t>(index)];
    if (field.isBlob())
        fail(QStringLiteral("il campo \"%1\" è un campo BLOb e non può essere modificato").arg(field.name));
    // Key values fix the record's place in its block and in the primary index; changing one in
    // place would leave both wrong.
    if (index < m_file.header().primaryKeyFields)
        fail(QStringLiteral("il campo \"%1\" fa parte della chiave primaria e non può essere modificato")
                 .arg(field.name));
    if (field.width < 0 || field.width > MaxFieldWidth || field.offset < 0 ||
        field.offset + field.width > m_file.header().recordSize)
        fail(QStringLiteral("valore non valido per il campo \"%1\"").arg(field.name));
}

void ParadoxTable::encodeForWrite(int index, const FieldValue& value, unsigned char* out)
{
    checkWritableField(index);
    paradox::encodeFieldInto(m_file.header().fields[static_cast<std::size_t>(index)], value, m_file.codec(),
                             m_tableName, out);
}

void ParadoxTable::WriteField(const QString& name, const FieldValue& value)
{
    requireActive();
    writeField(fieldIndexOrThrow(name), name, value);
}

void ParadoxTable::WriteField(const FieldHandle& field, const FieldValue& value)
{
    requireActive();
    writeField(indexOf(field), field.name(), value);
}

void ParadoxTable::writeField(int index, const QString& name, const FieldValue& value)
{
    if (!m_editing)
        fail(QStringLiteral("il record non è in modifica: impossibile scrivere il campo \"%1\"").arg(name));
    // Encoded apart first: a value the field refuses leaves the record as it was.
    unsigned char bytes[MaxFieldWidth];
    encodeForWrite(index, value, bytes);
    const paradox::FieldDef& field = m_file.header().fields[static_cast<std::size_t>(index)];
    std::memcpy(m_editBuffer.data() + field.offset, bytes, static_cast<std::size_t>(field.width));
}

void ParadoxTable::CheckWritable(const QString& name, const FieldValue& value)
{
    requireActive();
    unsigned char bytes[MaxFieldWidth];
    encodeForWrite(fieldIndexOrThrow(name), value, bytes);
}

void ParadoxTable::Cancel()
{
    m_editing = false; // the buffer keeps its size and allocation for the next Edit
}

void ParadoxTable::settlePendingEdit()
{
    if (!m_editing)
        return;
    const QByteArrayView original(reinterpret_cast<const char*>(recordBytes(recordAt(m_current))),
                                  m_file.header().recordSize);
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
    const unsigned char* inImage = recordBytes(record);
    const QByteArrayView original(reinterpret_cast<const char*>(inImage), m_file.header().recordSize);

    const int size = m_file.header().recordSize;
    const char* edited = m_editBuffer.constData();
    int first = 0;
    while (first < size && original[first] == edited[first])
        ++first;
    if (first == size) {
        Cancel();
        notifyCursorMoved();
        return;
    }
    int last = size - 1;
    while (original[last] == edited[last])
        --last;

    RecordChange change;
    if (m_changeObserver)
        change = paradox::recordChange(m_file.header(), m_file.codec(), m_tableName,
                                       QFileInfo(m_file.path()).fileName(), inImage,
                                       reinterpret_cast<const unsigned char*>(m_editBuffer.constData()),
                                       static_cast<std::int64_t>(record) + 1);

    const bool held = m_file.held();
    try {
        m_file.changeRecord(record, m_editBuffer.constData());
    } catch (...) {
        // During a run the image keeps the record and is read again at the next Refresh, so the
        // edit is over; outside one the record stays in edit state.
        if (held)
            Cancel();
        throw;
    }

    m_walk.recordChanged(first, last);
    if (m_changeObserver)
        m_changeObserver(change);
    Cancel();
    notifyCursorMoved();
}

// ---- the bracket of a run's writes (the table file holds, journals and flushes) -----------

void ParadoxTable::BeginExclusiveWrite(const QStringList& fieldsToWrite)
{
    // A table not yet open is opened under the hold: read once, through the held descriptor, and
    // not again while the hold lasts. One read before the hold is read again (or compared) through
    // it, since another program may have written the file in between; the fields are looked up
    // in what the file holds now.
    if (!m_active)
        m_file.locate(m_databaseName);
    const bool acquired = m_file.acquireHold();
    std::vector<int> fields;
    try {
        if (!m_active)
            open();
        else if (acquired && !m_file.previewing()) // a preview lets the hold go at once
            Refresh();
        for (const QString& name : fieldsToWrite)
            fields.push_back(fieldIndexOrThrow(name));
    } catch (...) {
        if (acquired)
            m_file.endExclusiveWrite();
        throw;
    }
    m_file.beginExclusiveWrite(fields, acquired);
}

void ParadoxTable::KeepWritesInMemory()
{
    requireActive();
    m_file.keepWritesInMemory();
}

void ParadoxTable::ObserveChanges(ChangeObserver observer)
{
    m_changeObserver = std::move(observer);
}

void ParadoxTable::JournalWrites(RunJournal* journal)
{
    requireActive();
    m_file.journalWrites(journal);
}

void ParadoxTable::FlushWrites()
{
    m_file.flushWrites();
}

void ParadoxTable::EndExclusiveWrite() noexcept
{
    m_file.endExclusiveWrite();
}

// Encodes the value as WriteField would, then decodes the bytes as ReadField would. The field's
// own refusals are WriteField's too (the edit state apart), so a value is refused here exactly as
// its write would be.
FieldValue ParadoxTable::StoredValue(const QString& name, const FieldValue& value)
{
    requireActive();
    return storedValue(fieldIndexOrThrow(name), value);
}

FieldValue ParadoxTable::StoredValue(const FieldHandle& field, const FieldValue& value)
{
    requireActive();
    return storedValue(indexOf(field), value);
}

FieldValue ParadoxTable::storedValue(int index, const FieldValue& value)
{
    checkWritableField(index);
    return paradox::storedFieldValue(m_file.header().fields[static_cast<std::size_t>(index)], value,
                                     m_file.codec(), m_tableName);
}

} // namespace sostavo

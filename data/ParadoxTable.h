#pragma once
// The table store on Paradox .DB files: finds the table in the folder of its alias, keeps the
// whole file in memory, walks it in the order of IndexFieldNames, and writes edited records back
// by patching only their bytes in place.
//
// The file is read through a read-only handle; a read-write handle is opened only when a Post
// has something to write, and kept until the table is re-read or closed. So a read-only table
// opens, reads and refreshes normally and fails only when a write is attempted (the record then
// stays in edit state, unwritten). Before writing, the store checks that the disk still holds the
// bytes that were read, so a file changed by another program is never patched blindly.
//
// Outside a run, Post writes the record at once. During a run the table is held exclusively
// (BeginExclusiveWrite .. EndExclusiveWrite, see TableFamilyLock.h): every read and write of the
// file then goes through the held descriptor, and Post only changes the record in memory; the
// changed records reach the file in batches (WriteBatch.h), journaled first when the run gave a
// journal (JournalWrites), at the latest by FlushWrites, a Refresh or the end of the hold.
//
// A preview (KeepWritesInMemory) makes the same checks at BeginExclusiveWrite and lets the hold go
// at once; Post then changes only the image in memory, which Refresh keeps as it is while it holds
// such changes, and the end of the bracket marks the image for reading again.
//
// Refresh reads the file again and compares it with the copy in memory; only when it differs is
// it parsed again and the current record looked up by its key (or position). The first Refresh
// after opening skips even that when size and modification time are unchanged and the time lies
// well before the moment of reading (a change within the same timestamp tick stays visible).
#include "data/TableStore.h"
#include "data/WriteBatch.h"
#include "data/paradox/Codec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QIODevice>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class QFile;

namespace sostavo
{

class TableFamilyLock;

class ParadoxTable : public TableStore
{
  public:
    // indexFieldNames: ";"-separated field names that fix the walk order; empty: the file's order.
    ParadoxTable(QString databaseName, QString tableName, QString indexFieldNames);
    ~ParadoxTable() override; // drops a pending edit unwritten
    ParadoxTable(const ParadoxTable&) = delete;
    ParadoxTable& operator=(const ParadoxTable&) = delete;

    QString DatabaseName() const override { return m_databaseName; }
    QString TableName() const override { return m_tableName; }
    QString IndexFieldNames() const override { return m_indexFieldNames; }

    bool Active() const override { return m_active; }
    void SetActive(bool active) override; // false drops a pending edit unwritten

    void Refresh() override;
    int RecordCount() override;
    void First() override;
    void Next() override;
    bool FindKey(const FieldValue& value) override;

    FieldValue ReadField(const QString& name) override;
    void WriteField(const QString& name, const FieldValue& value) override;
    FieldValue StoredValue(const QString& name, const FieldValue& value) override;
    FieldHandle Field(const QString& name) override;
    FieldValue ReadField(const FieldHandle& field) override;
    void WriteField(const FieldHandle& field, const FieldValue& value) override;
    FieldValue StoredValue(const FieldHandle& field, const FieldValue& value) override;
    QByteArrayView FieldBytes(const FieldHandle& field) override;
    std::optional<QByteArray> TextMatchBytes(const FieldHandle& field, const QString& text) override;
    void Edit() override;
    void Post() override;
    void Cancel() override;
    bool IsEditing() const override { return m_editing; }

    void BeginExclusiveWrite(const QStringList& fieldsToWrite) override;
    void JournalWrites(RunJournal* journal) override;
    void CheckWritable(const QString& name, const FieldValue& value) override;
    void FlushWrites() override;
    void EndExclusiveWrite() noexcept override;
    void KeepWritesInMemory() override;
    void ObserveChanges(ChangeObserver observer) override;

    // For developer tools (the dump): the parsed header, the table's code page and the bytes of
    // the current record (the edit buffer in edit state; empty when there is no record).
    const paradox::TableHeader& header() const;
    const paradox::TextCodec& textCodec() const;
    QByteArrayView currentRecordBytes() const;
    QString filePath() const { return m_filePath; }

  private:
    // The file as last read, with what is derived from it.
    struct Snapshot {
        qint64 size = -1;
        QDateTime modified; // as seen before reading
        QDateTime readAt;   // wall clock when reading started
    };

    void requireActive() const;
    [[noreturn]] void fail(const QString& cause) const;
    QString locateFile() const;
    // The whole file; a null array when unlessEqualTo is given and the file holds the same bytes.
    QByteArray readWholeFile(const QString& path, Snapshot& snapshot,
                             const QByteArray* unlessEqualTo = nullptr) const;
    void load(QByteArray bytes, const Snapshot& snapshot);
    bool fileUnchangedSinceRead() const;
    void buildWalkOrder();
    void buildKeyLookup();
    void settlePendingEdit();
    // The field's bytes for value as WriteField would write them, into out (field width bytes);
    // throws what WriteField would throw, and out then holds nothing of use.
    void encodeForWrite(int index, const FieldValue& value, unsigned char* out);
    FieldValue readField(int index);
    void writeField(int index, const QString& name, const FieldValue& value);
    FieldValue storedValue(int index, const FieldValue& value);
    int indexOf(const FieldHandle& field);     // the field's number; by name (or throws) when unresolved
    const unsigned char* currentBytes() const; // the edit buffer in edit state, else the record
    // Writes the batch of changed records (see WriteBatch.h); on failure the image in memory no
    // longer matches the disk and the next Refresh reads the file again.
    void writeBatch();
    int writeDescriptor();
    void closeWriteHandle();
    // Opens file on the table: through the exclusive descriptor while it is held, else by path.
    bool openTableFile(QFile& file, QIODevice::OpenMode mode) const;
    void refuseCoveredFields(const QStringList& fieldsToWrite);
    void releaseHold() noexcept;

    int fieldIndexOrThrow(const QString& name);
    std::uint32_t recordAt(int walkPosition) const; // walk position -> index into m_offsets
    const unsigned char* recordBytes(std::uint32_t record) const;
    QByteArrayView keyBytes(std::uint32_t record, const std::vector<int>& fields, QByteArray& scratch) const;
    int findPositionOf(const QByteArray& key, const QByteArray& wholeRecord, int oldPosition) const;

    QString m_databaseName;
    QString m_tableName;
    QString m_indexFieldNames;

    bool m_active = false;
    QString m_filePath;
    QByteArray m_file;
    Snapshot m_snapshot;
    bool m_justLoaded = false; // read by SetActive(true) and not used since: Refresh may skip re-reading
    paradox::TableHeader m_header;
    std::shared_ptr<const paradox::TextCodec> m_codec;
    std::vector<std::int64_t> m_offsets; // live records, chain order

    std::vector<int> m_indexFields;     // field numbers of IndexFieldNames
    std::vector<int> m_identityFields;  // fields that re-find the current record after a reload
    bool m_sortedByValue = false;       // walk order is our own stable sort (not the chain's)
    std::vector<std::uint32_t> m_order; // walk position -> record; empty when it is the chain order
    bool m_orderStale = false;          // a Post changed an index field since the order was built

    // First index field bytes -> first walk position, open addressing over walk positions + 1.
    std::vector<std::uint32_t> m_keySlots;
    bool m_keyLookupBuilt = false;

    int m_current = -1; // walk position of the current record, -1 when the table is empty

    bool m_editing = false;
    QByteArray m_editBuffer;
    QByteArray m_encoded; // scratch for one field's bytes: kept from one write to the next

    WriteBatch m_batch;
    RunJournal* m_journal = nullptr;
    std::uint32_t m_journalFile = 0;
    bool m_imageStale = false; // a batch failed: memory holds changes the disk does not

    bool m_writesInMemory = false;    // a preview: Post never reaches the file
    bool m_imageHoldsPreview = false; // the image holds records a preview posted
    ChangeObserver m_changeObserver;

    QHash<QString, int> m_fieldByName;
    // Declared before the write handle, which may use its descriptor and so must go first.
    std::unique_ptr<TableFamilyLock> m_familyLock;
    QStringList m_familyFiles; // the files m_familyLock holds, the table file first
    std::unique_ptr<QFile> m_writeHandle;
};

} // namespace sostavo

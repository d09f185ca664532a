#pragma once
// The table store on Paradox .DB files: a cursor over a table file (TableFile.h), which finds the
// table in the folder of its alias, keeps the whole file in memory and does all the reading and
// writing. The cursor walks the records in the order of IndexFieldNames (WalkOrder.h), finds them
// by key, reads their fields and edits one record at a time in a buffer, which Post hands to the
// table file, where only the record's bytes are patched in place.
//
// A read-only table opens, reads and refreshes normally and fails only when a write is attempted
// (the record then stays in edit state, unwritten).
//
// Outside a run, Post writes the record at once. During a run the table is held exclusively
// (BeginExclusiveWrite .. EndExclusiveWrite): Post only changes the record in memory, and the
// changed records reach the file in batches, journaled first when the run gave a journal
// (JournalWrites), at the latest by FlushWrites, a Refresh or the end of the hold.
//
// A preview (KeepWritesInMemory) makes the same checks at BeginExclusiveWrite and lets the hold go
// at once; Post then changes only the image in memory, which Refresh keeps as it is while it holds
// such changes, and the end of the bracket marks the image for reading again.
//
// BeginExclusiveWrite opens a table not yet open under the hold, and reads a table opened before
// the hold again through it; while the hold lasts, Refresh then reads nothing (no other program can
// write the file, see TableFile.h).
//
// Refresh reads the file again and compares it with the copy in memory; only when it differs is
// it parsed again and the current record looked up by its key (or position). The first Refresh
// after opening skips even that when size and modification time are unchanged and the time lies
// well before the moment of reading (a change within the same timestamp tick stays visible).
#include "data/paradox/Codec.h"
#include "data/store/TableFile.h"
#include "data/store/TableStore.h"
#include "data/store/WalkOrder.h"
#include "data/store/WriteBracket.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <cstdint>

namespace sostavo
{

class ParadoxTable : public TableStore, public WriteBracket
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
    void UsePasswords(std::shared_ptr<PasswordSource> passwords) override
    {
        m_file.usePasswords(std::move(passwords));
    }

    void Refresh() override;
    int RecordCount() override;
    void First() override;
    void Next() override;
    bool FindKey(const FieldValue& value) override;
    FieldValue KeyValue(const FieldValue& value) override;

    FieldValue ReadField(const QString& name) override;
    void WriteField(const QString& name, const FieldValue& value) override;
    FieldValue StoredValue(const QString& name, const FieldValue& value) override;
    FieldHandle Field(const QString& name) override;
    FieldValue ReadField(const FieldHandle& field) override;
    void WriteField(const FieldHandle& field, const FieldValue& value) override;
    FieldValue StoredValue(const FieldHandle& field, const FieldValue& value) override;
    QByteArrayView FieldBytes(const FieldHandle& field) override;
    bool StoresDoubles(const FieldHandle& field) override; // N and $ fields, outside the key
    std::optional<QByteArray> TextMatchBytes(const FieldHandle& field, const QString& text) override;
    void Edit() override;
    void Post() override;
    void Cancel() override;
    bool IsEditing() const override { return m_editing; }

    WriteBracket* writeBracket() override { return this; }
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
    QString filePath() const { return m_file.path(); }

  private:
    static constexpr int MaxFieldWidth = 255; // the widest field a Paradox table can have

    void requireActive() const;
    // Reads the located file and makes it the table's contents, first record current.
    void open();
    [[noreturn]] void fail(const QString& cause) const;
    // The field FindKey searches; throws when the table has none or its width is out of range.
    const paradox::FieldDef& searchFieldDef();
    // Parses bytes and makes them the table's contents; changes nothing when the file is refused.
    void load(QByteArray bytes, const TableFile::Snapshot& snapshot);
    void settlePendingEdit();
    // Checks that a run may write the field (no BLOb, no key field, inside the record); throws
    // what WriteField would throw for it.
    void checkWritableField(int index);
    // The field's bytes for value as WriteField would write them, into out (field width bytes);
    // throws what WriteField would throw, and out then holds nothing of use.
    void encodeForWrite(int index, const FieldValue& value, unsigned char* out);
    FieldValue readField(int index);
    void writeField(int index, const QString& name, const FieldValue& value);
    FieldValue storedValue(int index, const FieldValue& value);
    int indexOf(const FieldHandle& field);     // the field's number; by name (or throws) when unresolved
    const unsigned char* currentBytes() const; // the edit buffer in edit state, else the record

    int fieldIndexOrThrow(const QString& name);
    std::uint32_t recordAt(int walkPosition) const { return m_walk.recordAt(walkPosition); }
    const unsigned char* recordBytes(std::uint32_t record) const { return m_file.recordBytes(record); }

    QString m_databaseName;
    QString m_tableName;
    QString m_indexFieldNames;

    bool m_active = false;
    TableFile m_file;
    bool m_justLoaded = false; // read by SetActive(true) and not used since: Refresh may skip re-reading
    WalkOrder m_walk{m_file};

    int m_current = -1; // walk position of the current record, -1 when the table is empty

    bool m_editing = false;
    QByteArray m_editBuffer;

    ChangeObserver m_changeObserver;

    QHash<QString, int> m_fieldByName;
};

} // namespace sostavo

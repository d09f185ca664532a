#pragma once
// One handle on one table: a cursor (the current record) and the operations the program uses.
// No table is created or restructured, no record inserted or deleted, no transaction opened.
// Every failure throws StoreError with a text that names the table and the cause.
#include "data/values/FieldValue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace sostavo
{

class PasswordSource;
class WriteBracket;

// A field of a table with its name looked up once: a run reads and writes a few fields of every
// record, by handle. A handle the table could not resolve (no such field, or a store that does
// not resolve names) works by name, so each use fails or succeeds exactly as the same use by
// name would. A handle belongs to the table that gave it, for as long as the table stays open.
class FieldHandle
{
  public:
    FieldHandle() = default;
    FieldHandle(QString name, int index) : m_name(std::move(name)), m_index(index) {}
    const QString& name() const { return m_name; }
    int index() const { return m_index; } // -1: by name

  private:
    QString m_name;
    int m_index = -1;
};

class TableStore
{
  public:
    virtual ~TableStore() = default;

    // Where the table lives: the alias, the table's file name and the walk order
    // (";"-separated field names, ascending; empty: the table's default order).
    virtual QString DatabaseName() const = 0;
    virtual QString TableName() const = 0;
    virtual QString IndexFieldNames() const = 0;

    virtual bool Active() const = 0;
    virtual void SetActive(bool active) = 0; // true opens the table, first record current

    // Where a password-protected table gets its master password when it is read (PasswordSource.h);
    // without one (the default) such a table is refused as protected. A store without files may
    // ignore it.
    virtual void UsePasswords(std::shared_ptr<PasswordSource> passwords) { (void)passwords; }

    // Re-reads the table so that other programs' changes show; the current record stays current.
    virtual void Refresh() = 0;
    virtual int RecordCount() = 0;
    virtual void First() = 0;
    virtual void Next() = 0; // on the last record, stays there

    // Puts value into the first index field as a write would (a text is cut to the field's
    // width), then looks for a record whose whole first index field equals it; found: current.
    virtual bool FindKey(const FieldValue& value) = 0;
    // What FindKey looks for when given value: value put into the first index field as a write
    // would put it, read back ("E15" for "E151" in a field 3 wide). Moves no record; throws what
    // FindKey would throw for value. A store that keeps no field widths answers value itself.
    virtual FieldValue KeyValue(const FieldValue& value) { return value; }

    virtual FieldValue ReadField(const QString& name) = 0;                     // blank reads as Null
    virtual void WriteField(const QString& name, const FieldValue& value) = 0; // edit state only
    // What field name would read back as once value were written into it (a double for a
    // floating-point field, the value rounded to the field's decimals for a BCD field, ...),
    // without writing anything; throws what WriteField would throw for that value.
    virtual FieldValue StoredValue(const QString& name, const FieldValue& value) = 0;

    // The same by handle. Field never fails: a field that does not exist fails at its first use.
    virtual FieldHandle Field(const QString& name) { return FieldHandle(name, -1); }
    virtual FieldValue ReadField(const FieldHandle& field) { return ReadField(field.name()); }
    virtual void WriteField(const FieldHandle& field, const FieldValue& value)
    {
        WriteField(field.name(), value);
    }
    virtual FieldValue StoredValue(const FieldHandle& field, const FieldValue& value)
    {
        return StoredValue(field.name(), value);
    }
    // Whether the field is a floating-point field that a run may write: it reads as the double its
    // bytes hold (blank as Null), and writing a value stores that value's double (toFloat), a
    // negative zero as zero, refusing a double that is not finite; StoredValue answers the same.
    // false when the store cannot tell (the default): then nothing may rely on it.
    virtual bool StoresDoubles(const FieldHandle& field)
    {
        (void)field;
        return false;
    }
    // The field's bytes in the current record (the edit buffer in edit state), for comparisons
    // that need no decoding; empty when there is no record or the store keeps no such bytes.
    virtual QByteArrayView FieldBytes(const FieldHandle& field)
    {
        (void)field;
        return {};
    }
    // Bytes that FieldBytes holds, from its start (followed by a NUL when shorter), exactly when
    // the field reads as Text equal to text; nullopt when the comparison must be made on values
    // (not a text field, a text the field's encoding cannot hold exactly, a store without bytes).
    virtual std::optional<QByteArray> TextMatchBytes(const FieldHandle& field, const QString& text)
    {
        (void)field;
        (void)text;
        return std::nullopt;
    }
    virtual void Edit() = 0;   // no effect when already in edit state
    virtual void Post() = 0;   // writes the changed fields of the edited record, leaves edit state
    virtual void Cancel() = 0; // drops the edit unwritten, leaves edit state
    virtual bool IsEditing() const = 0;

    // The bracket a run puts around its writes into this table (WriteBracket.h); none for a store
    // without other users and without files (a test double), whose writes need no bracket.
    virtual WriteBracket* writeBracket() { return nullptr; }

    // Data-aware views (through a data source) learn here that the current record moved or that
    // the table was re-read. Implementations call notifyCursorMoved() after First, Next, FindKey
    // (found), SetActive(true), Refresh and Post.
    void onCursorMoved(std::function<void()> callback) { m_cursorObservers.push_back(std::move(callback)); }

  protected:
    void notifyCursorMoved()
    {
        for (auto& observer : m_cursorObservers)
            observer();
    }

  private:
    std::vector<std::function<void()>> m_cursorObservers;
};

} // namespace sostavo

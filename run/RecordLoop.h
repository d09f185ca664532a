#pragma once
// The walk every section makes over a table, and the edit bracket that keeps each record whole.
#include "data/Errors.h"
#include "data/store/TableStore.h"
#include "run/RunView.h"

#include <QString>
#include <utility>
#include <vector>

namespace sostavo
{

// One record a run names on its own: one that would stop it (a blank price the chosen mode needs,
// a value out of its field's range, a code the table's code page cannot hold), or one it leaves
// as it is by the user's choice.
struct RecordNote {
    QString table;   // the table's name: "mgart.DB"
    QString key;     // as the error texts name the record: 'Codice = "A12"', "n. 5"; empty: none
    QString listKey; // as the change list names it: "Codice=A12", "n. 5"
    QString field;   // empty: the record as a whole
    QString error;   // the text of the error it would stop the run with; empty for a record left as it is

    // 'Tabella "mgart.DB", record con Codice = "A12", campo "Prezzoivato".'
    QString placeText() const;
};

// How a walk treats the records: stopping at the first error (the run itself), or listing every
// record that would stop it and going on (a preview).
struct RecordWalk {
    std::vector<RecordNote>* exceptions = nullptr; // where the records that would stop it go; none: stop
};

// Whether error is one that a record's own values raise (a conversion, an arithmetic error, a
// value its field refuses): the kind a preview lists and goes on after. Any other error (a file
// that cannot be read, an interruption) stops every walk.
bool isRecordException(const Error& error);

// Where the body of a record loop is at, so that an error that stops the run can say it: the
// record at hand and the field being read, compared or written. A field of another table (the
// article of a price-list row, the VAT code of a rate) is named with that table and its current
// record. Field names are kept by reference: they must outlive the loop.
class RecordPlace
{
  public:
    // walk must outlive the place.
    RecordPlace(TableStore& walked, const RecordWalk& walk) : m_walked(walked), m_table(&walked), m_walk(walk)
    {
    }

    const RecordWalk& walk() const { return m_walk; }

    void field(const QString& name) { at(m_walked, &name); }
    void field(TableStore& table, const QString& name) { at(table, &name); }
    void wholeRecord() { at(m_walked, nullptr); } // no field in particular: editing or posting it

    void startRecord(int walkPosition)
    {
        m_position = walkPosition;
        m_changing = false;
        wholeRecord();
    }

    // Whether the record is being changed (editAndPost): an error raised then comes from its own
    // values, and a walk that lists such records lists it. One raised while the walk decides
    // whether the record falls under a move (a code compared with the field's type) stops every
    // walk, the preview's too: it is the code asked for that the field cannot be compared with.
    void changing(bool on) { m_changing = on; }
    bool isChanging() const { return m_changing; }

    // The line that says where: 'Tabella "mgart.DB", record con Codice = "A12", campo
    // "Prezzoivato".' A table without index fields names the record by its position in the walk.
    // Reads the key fields of the table's current record.
    QString describe() const { return note().placeText(); }
    // The same place in parts, with the error that stops the run there (none for a record left
    // as it is). Reads the key fields of the table's current record.
    RecordNote note(const QString& error = QString()) const;

  private:
    void at(TableStore& table, const QString* field)
    {
        m_table = &table;
        m_field = field;
    }

    TableStore& m_walked;
    int m_position = 0;
    TableStore* m_table;
    const QString* m_field = nullptr;
    bool m_changing = false;
    const RecordWalk& m_walk;
};

// Throws the error being handled again, of the same kind, with a second line that says where it
// happened (RecordPlace::describe); an error that is no sostavo::Error, or a place that cannot
// be described, goes on unchanged. Call only from a catch block.
[[noreturn]] void rethrowWithPlace(const RecordPlace& place);

// Lists the record at place with the error being handled when the walk lists such records, the
// record was being changed and the error is a record's own (isRecordException); otherwise throws
// it again. Call only from a catch block.
void noteOrRethrow(const RecordPlace& place);

// First; the record count read once; then for each record: handle it, Next, one progress step,
// and a turn of the window's event loop so it repaints during long runs. handle gets the loop's
// RecordPlace and keeps it up to date; an error that ends the walk is thrown on with the place.
// A walk that lists the records that would stop it (RecordWalk::exceptions) lists a record's own
// error and goes on with the next record, the record left as it was.
// The walk relies on the run never writing a field of the table's walk order, so no record moves
// under the cursor.
template <typename Handle>
void recordLoop(TableStore& table, RunProgress& view, const RecordWalk& walk, Handle&& handle)
{
    table.First();
    const int n = table.RecordCount();
    RecordPlace place(table, walk);
    for (int i = 0; i < n; ++i) {
        place.startRecord(i);
        try {
            try {
                handle(place);
            } catch (const Error&) {
                noteOrRethrow(place);
            }
            place.wholeRecord();
            table.Next();
        } catch (...) {
            rethrowWithPlace(place);
        }
        view.stepProgress();
        view.processEvents();
    }
}

// The same walk stopping at the first error, as the run itself walks.
template <typename Handle> void recordLoop(TableStore& table, RunProgress& view, Handle&& handle)
{
    recordLoop(table, view, RecordWalk{}, std::forward<Handle>(handle));
}

// Leaves edit state without writing, whatever state the failed edit left behind.
void dropEdit(TableStore& table) noexcept;

// Edit, apply the change, Post. A failure anywhere in between drops the record's unposted changes
// before the error travels on: left in edit state, they would be written back by the next Refresh,
// First or Next on the table (the next run's opening step among them), leaving a record with new
// prices under its old code or the other way round. A record is either wholly updated or untouched.
// The place names the whole record while it is edited and posted; the change names the fields it
// works on.
template <typename Change> void editAndPost(TableStore& table, RecordPlace& place, Change&& change)
{
    try {
        place.wholeRecord();
        table.Edit();
        place.changing(true);
        change();
        place.changing(false);
        place.wholeRecord();
        table.Post();
    } catch (...) {
        dropEdit(table);
        throw;
    }
}

} // namespace sostavo

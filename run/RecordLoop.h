#pragma once
// The walk every section makes over a table, and the edit bracket that keeps each record whole.
#include "data/TableStore.h"
#include "run/RunView.h"

#include <QString>

namespace sostavo
{

// Where the body of a record loop is at, so that an error that stops the run can say it: the
// record at hand and the field being read, compared or written. A field of another table (the
// article of a price-list row, the VAT code of a rate) is named with that table and its current
// record. Field names are kept by reference: they must outlive the loop.
class RecordPlace
{
  public:
    explicit RecordPlace(TableStore& walked) : m_walked(walked), m_table(&walked) {}

    void field(const QString& name) { at(m_walked, &name); }
    void field(TableStore& table, const QString& name) { at(table, &name); }
    void wholeRecord() { at(m_walked, nullptr); } // no field in particular: editing or posting it

    void startRecord(int walkPosition)
    {
        m_position = walkPosition;
        wholeRecord();
    }

    // The line that says where: 'Tabella "mgart.DB", record con Codice = "A12", campo
    // "Prezzoivato".' A table without index fields names the record by its position in the walk.
    // Reads the key fields of the table's current record.
    QString describe() const;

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
};

// Throws the error being handled again, of the same kind, with a second line that says where it
// happened (RecordPlace::describe); an error that is no sostavo::Error, or a place that cannot
// be described, goes on unchanged. Call only from a catch block.
[[noreturn]] void rethrowWithPlace(const RecordPlace& place);

// First; the record count read once; then for each record: handle it, Next, one progress step,
// and a turn of the window's event loop so it repaints during long runs. handle gets the loop's
// RecordPlace and keeps it up to date; an error that ends the walk is thrown on with the place.
// The walk relies on the run never writing a field of the table's walk order, so no record moves
// under the cursor.
template <typename Handle> void recordLoop(TableStore& table, RunProgress& view, Handle&& handle)
{
    table.First();
    const int n = table.RecordCount();
    RecordPlace place(table);
    for (int i = 0; i < n; ++i) {
        place.startRecord(i);
        try {
            handle(place);
            place.wholeRecord();
            table.Next();
        } catch (...) {
            rethrowWithPlace(place);
        }
        view.stepProgress();
        view.processEvents();
    }
}

// Leaves edit state without writing, whatever state the failed edit left behind.
void dropEdit(TableStore& table) noexcept;

// Edit, apply the change, Post. A failure anywhere in between drops the record's unposted
// changes before the error travels on: left in edit state, they would be written back by the
// next Refresh, First or Next on the table (the next run's opening step among them), leaving a
// record with new prices under its old code or the other way round. A record is either wholly
// updated or untouched. The place names the whole record while it is edited and posted; the
// change names the fields it works on.
template <typename Change> void editAndPost(TableStore& table, RecordPlace& place, Change&& change)
{
    try {
        place.wholeRecord();
        table.Edit();
        change();
        place.wholeRecord();
        table.Post();
    } catch (...) {
        dropEdit(table);
        throw;
    }
}

} // namespace sostavo

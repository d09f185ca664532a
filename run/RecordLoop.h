#pragma once
// The walk every section makes over a table, and the edit bracket that keeps each record whole.
#include "data/TableStore.h"
#include "run/RunView.h"

namespace sostavo
{

// First; the record count read once; then for each record: handle it, Next, one progress step,
// and a turn of the window's event loop so it repaints during long runs. The walk relies on the
// run never writing a field of the table's walk order, so no record moves under the cursor.
template <typename Handle> void recordLoop(TableStore& table, RunView& view, Handle&& handle)
{
    table.First();
    const int n = table.RecordCount();
    for (int i = 0; i < n; ++i) {
        handle();
        table.Next();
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
// updated or untouched.
template <typename Change> void editAndPost(TableStore& table, Change&& change)
{
    try {
        table.Edit();
        change();
        table.Post();
    } catch (...) {
        dropEdit(table);
        throw;
    }
}

} // namespace sostavo

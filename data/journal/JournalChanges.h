#pragma once
// The changes of a kept run, read back from its journal: each span (file, offset, old and new
// bytes) is placed in the record of the table file that holds it, and the fields it changed are
// decoded with the table's own header, as the run's change list would have shown them.
#include "data/ChangeList.h"
#include "data/journal/JournalCatalogue.h"

namespace sostavo
{

// Reports the records run changed to observer, span by span in the order of the journal (batch by
// batch, each in the order of the file). The tables are read as they are now and nothing is held:
// a table whose size changed since the run, or a span whose bytes hold neither the old nor the new
// values (the record changed since, or moved), stops the reading with a StoreError that names the
// table and the record. The tables are looked for in dataFolder (the caller's spelling of the
// folder), or where the journal says when it is empty.
void readRunChanges(const JournalSummary& run, const ChangeObserver& observer,
                    const QString& dataFolder = {});

} // namespace sostavo

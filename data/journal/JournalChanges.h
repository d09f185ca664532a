#pragma once
// The changes of a kept run, read back from its journal: each span (file, offset, old and new
// bytes) is placed in the record of the table file that holds it, and the fields it changed are
// decoded with the table's own header, as the run's change list would have shown them. A span
// that names its record (JournalFormat.h, version 4 on) is placed by that identity, where another
// program may have moved the record since (RecordPlaces.h); a record gone since is told from what
// the journal holds of it (its key and the span's fields). Spans of earlier journals are placed by
// their offset. The spans of a password-protected table hold file bytes, scattered over the chunks
// of a record: those of one record that follow each other in the journal make one change,
// decrypted byte by byte, placed by offset.
#include "data/changes/ChangeList.h"
#include "data/journal/JournalCatalogue.h"

#include <memory>

namespace sostavo
{

class PasswordSource;

// Reports the records run changed to observer, span by span in the order of the journal (batch by
// batch, each in the order of the file). The tables are read as they are now and nothing is held:
// a span whose bytes hold neither the old nor the new values (the field changed since), or, where
// spans are placed by offset, a table whose size changed since the run, stops the reading with a
// StoreError that names the table and the record. The tables are looked for in dataFolder (the caller's
// spelling of the folder), or where the journal says when it is empty. A protected table is read with the
// password passwords gives for it (none: refused as protected, see PasswordSource.h).
void readRunChanges(const JournalSummary& run, const ChangeObserver& observer, const QString& dataFolder = {},
                    const std::shared_ptr<PasswordSource>& passwords = {});

} // namespace sostavo

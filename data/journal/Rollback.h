#pragma once
// Putting a journal's bytes back into the tables: the recovery of a run that a crash interrupted,
// the completion of an undo that a crash interrupted, and the undo of a finished run. Each holds
// every table file of the journal exclusively, checks every span before writing anything, writes,
// flushes, and then marks the journals. Finding journals is the catalogue's business
// (JournalCatalogue.h); what a run did is in the journal's "details", which this layer passes on.
//
// Spans are judged field by field (the table's header says where its fields lie): a field whose
// bytes the journal changed is the journal's to put back; a field the journal only carried along
// (its old and new bytes are the same) is never written, so an edit made to it since is kept.
//
// A recovery (Recover, Finish) writes only into a file that is, but for the fields it gives back, as
// the interrupted run or undo found it: the checksum its journal took then must come out again,
// else it refuses before any write, naming the table (journals of earlier versions keep none).
//
// A span that identifies its record (JournalFormat.h) is judged in that record wherever it is now
// (RecordPlaces.h): another program may have inserted or deleted records since, moving it within
// its block or into a block split off. A record that is gone is named in the report and the other
// spans go on; nothing is ever written into a record that is not the span's. Under the hold of the
// run that wrote the journal nothing moves, and every span is judged at its offset. Spans of
// earlier journals are judged at their offsets, in files whose size is unchanged.
#include "data/journal/JournalCatalogue.h"

#include <QString>
#include <QStringList>
#include <map>

namespace sostavo
{

enum class RollbackMode {
    Recover, // an interrupted run: its changed fields back to their old bytes (old, new or a mix
             // of them byte by byte, as a torn write leaves it, is accepted)
    Finish,  // an interrupted undo: its changed fields to the bytes the undo was writing (the
             // run's old ones), the run then marked undone
    Undo,    // a finished run: its changed fields back to their old bytes where they still hold
             // the run's new ones; a field already holding its old bytes counts as undone
};

struct RollbackReport {
    std::int64_t written = 0; // records written
    std::int64_t already = 0; // records whose changed fields already held what they were to get
    std::map<QString, std::int64_t> writtenPerTable; // records written, by table, each once
    std::int64_t moved = 0;       // records written or already back, found away from their offset
    QStringList gone;             // records the journal changed that are no longer in their table
    QStringList kept;             // fields edited since that were left as they are, each described
    QString undoJournalId;        // Undo: the undo's own journal (empty when nothing had to be written)
    bool nothingToFinish = false; // Finish: the undo had not reached any table; it is closed as rolled back
    // Recover, Finish: the tables are as wanted, but the journal could not be marked (rolled back;
    // the undo ended, its run undone)
    QString markProblem;
    bool markKept = false; // and yet its header or its closed name says so
};

// Puts journal's bytes back into the files of dataFolder (the caller's spelling of its folder).
// Throws StoreError before any write when a span does not hold what the mode accepts, a file is
// missing, held or changed in size, naming the table, the record and the field; the journals then
// stay as they were.
RollbackReport rollBackJournal(const JournalSummary& journal, const QString& dataFolder, RollbackMode mode);

} // namespace sostavo

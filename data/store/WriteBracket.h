#pragma once
// The bracket a run puts around its writes into one table, which the Paradox table implements and
// the run's transaction takes (TableStore::writeBracket).
//
// BeginExclusiveWrite makes sure, before anything is written, that no other program has the table
// open and that no secondary index covers one of fieldsToWrite, and keeps other programs out until
// EndExclusiveWrite; it may be called again for more fields while held. A table not open yet is
// opened by it, under the hold; one open already is read again through the hold, and while held a
// Refresh need read nothing (the table is what this program made it). While held, Post may keep
// the record in memory: it reaches the disk, journaled in the journal given to JournalWrites
// (nullptr: none), by FlushWrites at the latest, which also makes every write durable.
// CheckWritable converts a value for a field as WriteField would, and throws what WriteField would
// throw, writing nothing. EndExclusiveWrite writes and flushes as far as it can and lets other
// programs in again; it never throws, so it can close a run that ends with an error.
//
// KeepWritesInMemory makes the bracket a preview's. Called before BeginExclusiveWrite, it holds
// until EndExclusiveWrite: BeginExclusiveWrite makes its checks and lets other programs in again at
// once, Post changes the record only in memory, where the following reads see it (a Refresh keeps
// such changes), and nothing reaches the file; EndExclusiveWrite drops them (the next Refresh reads
// the file).
//
// ObserveChanges: Post reports every record it changes to observer, with the fields whose bytes
// changed, old and new values decoded, in the order of the posts; an empty observer: none.
#include "data/changes/ChangeList.h"
#include "data/values/FieldValue.h"

#include <QString>
#include <QStringList>

namespace sostavo
{

class RunJournal;

class WriteBracket
{
  public:
    virtual ~WriteBracket() = default;
    virtual void BeginExclusiveWrite(const QStringList& fieldsToWrite) = 0;
    virtual void JournalWrites(RunJournal* journal) = 0;
    virtual void CheckWritable(const QString& name, const FieldValue& value) = 0;
    virtual void FlushWrites() = 0;
    virtual void EndExclusiveWrite() noexcept = 0;
    virtual void KeepWritesInMemory() = 0;
    virtual void ObserveChanges(ChangeObserver observer) = 0;
};

} // namespace sostavo

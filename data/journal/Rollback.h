#pragma once
// Putting the old bytes of a journal back into the tables: recovery of a run that a crash or a
// power cut interrupted, and the undo of a finished run. Both hold every table file of the
// journal exclusively, check every span before writing anything, write, flush, and then mark the
// journal. The data layer knows nothing of what a run did: the journal's "details" say it.
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

namespace sostavo
{

struct JournalSummary {
    enum class State { Running, Interrupted, Completed, StoppedByError, RolledBack, Undone };
    QString path;
    QString id;
    QString kind; // "run" or "undo"
    QString undoes;
    QDateTime started;
    QJsonObject details;    // of the Begin record
    QJsonObject endDetails; // of the End record
    QString error;          // of an End in the "error" state
    State state = State::Interrupted;
    std::int64_t spans = 0;
    std::int64_t bytes = 0; // the journal's size on disk
};

// How much of the journals journalsOf reads: all of every journal (history, undo), or only the
// open ones (recovery) or, of the closed ones, only their beginning (pruning): a journal of a large
// run weighs about as much as the tables it changed.
enum class JournalReading { Whole, OpenOnly, ClosedByName };

// The journals of one data folder, oldest first. Unreadable or foreign files are passed over.
// With ClosedByName a closed journal's state is taken from its name: Completed.
std::vector<JournalSummary> journalsOf(const QString& dataFolder,
                                       JournalReading reading = JournalReading::Whole);

// The journal with this id, read whole; nullopt when it is gone.
std::optional<JournalSummary> journalById(const QString& dataFolder, const QString& id);

// Rolls back every interrupted journal of the folder, newest first: every span that holds its old
// or its new bytes (or a mix of them, byte by byte, as a torn write leaves it) gets its old bytes
// back. A span holding anything else stops everything before any write, with a StoreError naming
// the table and the record; the journal then stays for a later try. Returns the runs undone.
std::vector<JournalSummary> recoverInterrupted(const QString& dataFolder);

// Undoes a finished run (completed or stopped by an error): only when every span still holds
// exactly the bytes the run wrote; otherwise a StoreError names the first table and record that
// changed since, and nothing is written. The undo is journaled itself, so an interrupted undo is
// recovered like a run. Marks the run's journal as undone.
void undoRun(const JournalSummary& run);

// The run an undo of the folder reverses: the newest one not yet undone or rolled back, when it
// completed or stopped by an error; nullptr when there is none (or the newest is still running).
const JournalSummary* lastUndoableRun(const std::vector<JournalSummary>& journals);

// Keeps the journals of a folder within bounds: the newest few always, older ones while they are
// too many or too large. Never an open journal. Best effort: never throws.
void pruneJournals(const QString& dataFolder) noexcept;

} // namespace sostavo

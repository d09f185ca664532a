#pragma once
// The journals kept for the data folders: finding those of one folder, reading what their heads
// say, telling a live run from an interrupted one, setting a journal aside and pruning old ones.
// Putting bytes back into tables is the engine's business (Rollback.h).
//
// A folder is known by its identity (FileIdentity.h), so every spelling of it finds the same
// journals; a journal whose folder cannot be told (its head is damaged) counts for every folder, and
// an unfinished journal of another folder counts for one whose tables hold its spans (elsewhere).
// Journals are listed from their heads (the file header, the first records and the End record the
// header points to), so the size of a journal, or of a foreign file, costs nothing.
#include "data/journal/JournalFormat.h"
#include "data/platform/FileIdentity.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

namespace sostavo
{

struct JournalSummary {
    enum class State {
        Running,        // unfinished, and its process still holds its tables
        Interrupted,    // unfinished, and nobody holds it: to be recovered
        Completed,      // ended "completed"
        StoppedByError, // ended "error"
        RolledBack,     // its old bytes were put back (an interrupted run recovered)
        Undone,         // a finished run undone since
        Damaged,        // cannot be read whole: never used, only set aside by hand
        InUse,          // another program holds the file: what it is cannot be told now
        Foreign,        // not a regular file (a FIFO, a device, a socket): no journal, passed over
    };
    QString path;
    QString id;
    QString kind; // "run" or "undo"
    QString undoes;
    QDateTime started;
    QString folder;         // the data folder as the journal names it
    FileIdentity folderId;  // and its identity
    QJsonObject details;    // of the Begin record
    QJsonObject endDetails; // of the End record
    QJsonObject written;    // of the End record: records written per table file
    QString error;          // of an End in the "error" state
    QString damage;         // Damaged: what is wrong with it; Foreign: what the file is
    State state = State::Interrupted;
    bool attributed = true; // false when the head is too damaged to tell its folder
    // An unfinished journal of another folder (by its path and identity) whose spans the tables of
    // this one hold, each byte the old or the new one: a copy of that folder, the same one reached
    // by another mount, tables put back as new files. It keeps new work off this folder too, and is
    // never applied here: only where its folder's identity and the tables' contents agree.
    bool elsewhere = false;
    std::int64_t pid = 0;
    std::int64_t pidStart = 0; // when that process started (0: not told, as in older journals)
    // Its place among the folder's journals (the Begin record's "sequence"); 0 in a journal of an
    // earlier program version, or one whose head cannot be read.
    std::int64_t sequence = 0;
    std::int64_t bytes = 0; // the journal's size on disk
    std::vector<journal::FileEntry> files;

    bool unfinished() const { return state == State::Running || state == State::Interrupted; }
    // Whether a new run, preview or undo must wait for this journal to be dealt with.
    bool blocksNewWork() const { return unfinished() || state == State::Damaged || state == State::InUse; }
    std::int64_t recordsWritten() const;
};

// The journals of one data folder (any spelling of it), in the order they were started: by their
// sequence, never by the clock (which can go back), those without one first in the order of their
// names; with them the unfinished journals of other folders whose spans its tables hold
// (elsewhere). Files of the journal folder that are not regular files come with them as Foreign,
// and are never opened in a way that could wait.
std::vector<JournalSummary> journalsOf(const QString& dataFolder);

// The sequence for a journal started now on the folder: the highest of its kept journals + 1.
std::int64_t nextJournalSequence(const QString& dataFolder);

// The journal with this id among those of the folder; nullopt when there is none.
std::optional<JournalSummary> journalById(const QString& dataFolder, const QString& id);

// The mark the journal's header holds now (as a reader would find it); nullopt when it cannot be read.
std::optional<journal::Mark> journalMark(const QString& path);

// Reads a journal whole. The contents tell whether it is usable. Throws JournalAccessError when
// another program holds it or it is gone.
journal::Contents readWholeJournal(const QString& path);

// Where each table file of a journal is now: in dataFolder (the spelling the caller uses), by name
// when the file there is the same file or no file there has the journal's identity, else the file
// of the folder with that identity (renamed, another letter case). Empty when none is found.
QString locateJournalFile(const QString& dataFolder, const journal::FileEntry& entry);

// Sets the journal with this id aside: moved into the archive folder, never deleted. Refused
// (StoreError) when it is not one of the folder's, or its run is alive. Returns what was moved.
JournalSummary archiveJournal(const QString& dataFolder, const QString& id);

// Keeps the journals of a folder within bounds: the newest runs that changed something, older ones
// while they are too many or too large, with their undo journals. Never an unfinished or damaged
// journal. Best effort: never throws.
void pruneJournals(const QString& dataFolder) noexcept;

} // namespace sostavo

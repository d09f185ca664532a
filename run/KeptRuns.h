#pragma once
// What the program does with the runs kept for a folder, and what it says about them: the one
// place where recovery, undo, setting a journal aside and the refusals they cause are decided and
// worded. The window and sostavo-run only show what these functions return.
//
// Rules:
// - Nothing starts (run, preview or undo) on a folder while any of its journals is unfinished or
//   damaged: a live run or undo is waited for, an interrupted one recovered, a damaged journal set
//   aside by hand (--archivia) once the tables have been checked. A journal another program holds
//   is waited for too; a file of the journal folder that is no regular file is no journal at all.
// - A journal that could not be read or written for a reason outside it (JournalAccessError) is
//   never given as a reason to set a journal aside.
// - Recovery rolls an interrupted run back to the tables as before it, and finishes an interrupted
//   undo (its journal holds every byte it was writing, and finishing gives the tables the undo was
//   asked for: as before the run).
// - A recovery is refused, before any write, under a later run that ended on the same tables, and
//   for a table changed since the run was interrupted (Rollback.h); an unfinished journal of
//   another folder whose spans the tables hold is never applied here, only set aside.
// - One undo undoes one run: when it first had to recover something, it says so and stops.
#include "data/journal/JournalCatalogue.h"
#include "data/platform/ShellQuoting.h" // shellQuoted: a path as it can be pasted into the shell

#include <QString>
#include <QStringList>

namespace sostavo
{

// The text that refuses new work on folder because of an unfinished or damaged journal; empty when
// there is none. Names the journal, its state and the way out.
QString unfinishedWorkRefusal(const QString& folder);

// Recovers every interrupted journal of folder, newest first. One message per journal dealt with
// (none when there was nothing to do). Throws StoreError, before any write, when a journal is
// damaged or belongs to a live run, and when a recovery is refused (tables changed since, a file
// missing): the message names the journal, the table, the record and the way out.
QStringList recoverFolder(const QString& folder);

struct UndoResult {
    QStringList messages;
    bool undone = false; // false: the undo was not made (a recovery came first, or nothing to undo)
};
// Undoes the last run of folder that changed something and is not yet undone. When an interrupted
// journal had to be recovered first, says so and undoes nothing more. Throws StoreError.
UndoResult undoLastRun(const QString& folder);
// Undoes the run with this journal id (the window's offer after a run stopped by an error).
UndoResult undoRunById(const QString& folder, const QString& id);

// Sets the journal aside (see archiveJournal); the message that says where it went. A journal that
// can still be recovered (an interrupted run or undo) or undone (a run) is set aside only when
// confirmed: otherwise StoreError says so, and how to confirm (--conferma).
QString archiveJournalById(const QString& folder, const QString& id, bool confirmed = false);

// "del 14/12/2026 alle 10:15 (codice IVA "20" sostituito con "22")"
QString describeRun(const JournalSummary& run);

} // namespace sostavo

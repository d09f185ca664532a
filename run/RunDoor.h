#pragma once
// The one way into a run and a preview, for the window and sostavo-run alike: what comes before
// (the folder's state: an interrupted run recovered, or new work refused), the confirmation and the
// check of what was asked, the run itself, and how it ended with the way back. The front ends only
// show what these functions return; every text of the path is worded here or in KeptRuns.h.
//
// One policy for the folder's state: before a run, an interrupted run or undo of this folder is
// recovered first, as a recovery through this path would (KeptRuns.h), and what was done is said;
// anything that cannot be recovered here refuses the run. A preview writes nothing, not even a
// recovery: it is refused instead. (The window also recovers when it starts, before anything is
// shown, as it always has.)
#include "run/RunControl.h"
#include "run/RunOptions.h"

#include <QString>
#include <QStringList>

namespace sostavo
{

class TDMTutto;

enum class Entry { Run, Preview };

// The folder's state before a run or a preview. refusal empty: go on, after telling recovered (one
// message per journal recovered, to show before anything else).
struct FolderState {
    QStringList recovered;
    QString refusal;
    bool ready() const { return refusal.isEmpty(); }
};
FolderState settleFolder(const QString& folder, Entry entry);
// What the window's status line says while it recovers an interrupted run.
QString recoveryStatusText();

// How a run or a preview ended.
struct RunEnding {
    enum class Kind {
        Declined,       // the user did not confirm: nothing happened
        Refused,        // refused before anything was written (text says why)
        Completed,      // ran to the end
        Interrupted,    // stopped on the user's request and put back (text says how far)
        StoppedByError, // stopped by an error (text: the error, and where)
    };
    Kind kind = Kind::Completed;
    QString text;
    RunOutcome outcome;
    // Stopped by an error after records were changed and journaled: they stay so until put back.
    bool leftChanges() const { return kind == Kind::StoppedByError && outcome.changedRecords; }
};

// The run (or the preview, with mode.preview) with options that passed checkRunRequest. Never
// throws an Error: every ending is in the result.
RunEnding runThrough(TDMTutto& dm, RunProgress& progress, const RunOptions& options,
                     const RunMode& mode = {});

// The window's way in: the confirmation (not for a preview), what the window asks read and
// checked, then runThrough.
RunEnding runFromView(TDMTutto& dm, RunView& view, const RunMode& mode = {});

// What a completed run says beside its summaries: what the lists of its limited moves found and
// the records it left as they were by the user's choice; the summary on one line (empty: nothing to
// say), the details one per line, naming at most codesShown codes of a group and skippedShown
// records.
struct EndNotes {
    QString summary;
    QStringList details;
};
EndNotes endNotes(const RunOutcome& outcome, int codesShown, std::size_t skippedShown);

// After a run stopped by an error that left changes: the question the window asks, what it says
// when the user keeps them, and what the command line says (records changed, the command that puts
// them back).
QString restoreQuestion();
QString changesKeptText(const QString& folder);
QString changesLeftNote(const RunOutcome& outcome);
// An interruption that came when the run had already ended: it is complete, and how to undo it.
QString lateInterruptionText(const QString& folder);

} // namespace sostavo

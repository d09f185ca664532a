#pragma once
// The commands of sostavo-run on the runs kept for a folder: --recover, --undo, --archivia and
// --history. Each returns the program's exit status (see CommandLine.h) and prints its own texts
// (errors on stderr). The decisions and the texts are those of run/KeptRuns.h, which the window
// shows too.
#include "run/RunTransaction.h"

#include <QString>
#include <memory>

namespace sostavo
{
class PasswordSource;
}

namespace sostavo::cli
{

// Undoes a run on folder that was interrupted before it finished.
int recoverCommand(const QString& folder);

// Undoes the last run on folder, completed or stopped by an error.
int undoCommand(const QString& folder);

// Sets the journal with this id aside (moved into the archive folder, never deleted); one that can
// still be recovered or undone only when confirmed.
int archiveCommand(const QString& folder, const QString& id, bool confirmed);

// Lists the runs kept for folder; with changesFile, also writes there the change list of the last
// one, read from its journal (protected tables with passwords).
int historyCommand(const QString& folder, const QString& changesFile = {},
                   const std::shared_ptr<PasswordSource>& passwords = {});

} // namespace sostavo::cli

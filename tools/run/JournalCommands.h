#pragma once
// The commands of sostavo-run on the runs kept for a folder: --recover, --undo and --history.
// Each returns the program's exit status (see CommandLine.h) and prints its own texts.
#include <QString>

namespace sostavo::cli
{

// Undoes a run on folder that was interrupted before it finished.
int recoverCommand(const QString& folder);

// Undoes the last completed run on folder.
int undoCommand(const QString& folder);

// Lists the runs kept for folder.
int historyCommand(const QString& folder);

} // namespace sostavo::cli

#pragma once
// The journal's commands of sostavo-run: recovery, undo and history of the runs on one folder.
// Each returns the exit status and prints what it did (errors on stderr).
#include "run/RunTransaction.h"

#include <QString>

int recoverCommand(const QString& folder);
int undoCommand(const QString& folder);
int historyCommand(const QString& folder);

// Before anything else on a folder: rolls back a run a crash interrupted there, saying so on
// stderr. False (after printing why) when that failed and nothing more may be done.
bool recoverBeforeStarting(const QString& folder);

// After a run stopped by an interruption (SIGINT, SIGTERM): puts its tables back as they were.
// The exit status.
int undoInterruptedRun(const sostavo::RunOutcome& outcome);

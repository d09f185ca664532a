#pragma once
// The replacement run that "Elabora" starts: the checks, then the ticked sections in the fixed
// order articles, price lists, customers. Errors propagate to the caller as exceptions.
#include "data/Errors.h"
#include "run/RunOptions.h"
#include "run/RunTransaction.h"
#include "run/RunView.h"

namespace sostavo
{

class TDMTutto;

// Thrown from the view's turn (processEvents) to stop a run on the user's request (Ctrl+C on the
// command line): the run is then rolled back from its journal, not left for an undo.
class RunInterrupted : public StoreError
{
  public:
    using StoreError::StoreError;
};

// A run is one transaction (RunTransaction.h): every refusal comes before the first write, and what
// it writes is journaled so that it can be undone. A run stops at the first record that raises an
// error (the records before it keep their changes, which the journal can undo); a preview lists
// every record that would stop the run instead, and goes on. outcome, when given, says how the run
// ended, also when it ends with an error. mode asks for a preview or a report of the changes.
//
// Asks for confirmation, reads the window's options once and checks them (a refusal is shown in
// its box, and nothing is touched), then runs with them.
void runReplacement(TDMTutto& dm, RunView& view, RunOutcome* outcome = nullptr, const RunMode& mode = {});
// The question that confirms a run.
QString runConfirmationText();

// The run itself, with options that passed checkRunRequest.
void runReplacement(TDMTutto& dm, RunProgress& progress, const RunOptions& options,
                    RunOutcome* outcome = nullptr, const RunMode& mode = {});

} // namespace sostavo

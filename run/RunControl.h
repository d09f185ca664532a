#pragma once
// The replacement run that "Elabora" starts: the checks, then the ticked sections in the fixed
// order articles, price lists, customers. Errors propagate to the caller as exceptions.
#include "run/RunTransaction.h"
#include "run/RunView.h"

namespace sostavo
{

class TDMTutto;

// A run is one transaction (RunTransaction.h): every refusal comes before the first write, and what
// it writes is journaled so that it can be undone. outcome, when given, says how the run ended,
// also when it ends with an error. mode asks for a preview or a report of the changes.
void runReplacement(TDMTutto& dm, RunView& view, RunOutcome* outcome = nullptr, const RunMode& mode = {});

} // namespace sostavo

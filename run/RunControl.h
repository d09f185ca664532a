#pragma once
// The replacement run that "Elabora" starts: the checks, then the ticked sections in the fixed
// order articles, price lists, customers. Errors propagate to the caller as exceptions.
#include "run/RunView.h"

namespace sostavo
{

class TDMTutto;

void runReplacement(TDMTutto& dm, RunView& view);

} // namespace sostavo

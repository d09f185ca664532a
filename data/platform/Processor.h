#pragma once
// What the program asks of the processor beyond the x86-64 baseline: the price arithmetic is built
// with SSE3, whose FISTTP converts an extended value to a whole number without switching the x87
// rounding mode at every conversion (a processor of 2005 or later has it). Checked at start-up,
// before any of that code runs, so that an older processor gets a message instead of a crash.
#include <QString>

namespace sostavo
{

// Empty when the processor can run the program; else what is missing, in Italian.
QString processorProblem();

} // namespace sostavo

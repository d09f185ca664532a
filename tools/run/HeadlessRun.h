#pragma once
// The replacement run without the window: the command line's values stand for the window's
// controls and the confirmation is answered Yes.
#include "CommandLine.h"

#include <memory>

namespace sostavo
{
class PasswordSource;
}

namespace sostavo::cli
{

// Runs on line.folder; prints "articoli X/Y", "listini X/Y" and "clienti X/Y" on stdout, or a
// refusal or an error on stderr. Protected tables are read with passwords. Returns the exit status.
int runReplacementCommand(const CommandLine& line, const std::shared_ptr<PasswordSource>& passwords);

} // namespace sostavo::cli

#pragma once
// A path as a command the program suggests is to spell it, for the shell of this system to read
// it back as one word: ShellQuoting_posix.cpp, ShellQuoting_win.cpp.
#include <QString>

namespace sostavo
{

// On POSIX systems the path between single quotes, a single quote in it given as '\'', as a POSIX
// shell reads it back whatever else it holds; on Windows between double quotes, as it is, as the
// Command Prompt reads it (a Windows path holds no double quote to escape).
QString shellQuoted(const QString& path);

} // namespace sostavo

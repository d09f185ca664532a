#pragma once
// A path as a command the program suggests is to spell it, for the shell of this system to read
// it back as one word: ShellQuoting_posix.cpp, ShellQuoting_win.cpp.
#include <QString>

namespace sostavo
{

// The path between double quotes: on POSIX systems with '"', '\', '$' and '`' escaped, as a POSIX
// shell reads it back; on Windows as it is, as the Command Prompt reads it (a Windows path holds
// no double quote to escape).
QString shellQuoted(const QString& path);

} // namespace sostavo

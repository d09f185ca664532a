#pragma once
// A secret typed on the terminal the program was started from, without showing it: the terminal's
// echo is turned off while the line is read (termios on POSIX systems, the console mode on
// Windows) and back on at once afterwards, whatever ends the reading.
#include <QString>
#include <optional>

namespace sostavo
{

// Whether standard input is a terminal (a console on Windows) that a user types on.
bool standardInputIsTerminal();

// Writes prompt on the terminal and reads one line from standard input with the echo off, then
// ends the line on the terminal. The line without its end; nullopt when no whole line came (the
// end of the input, a read that failed, an interruption). An interruption (SIGINT, SIGTERM or
// SIGHUP; Ctrl+C or Ctrl+Break on Windows) ends the reading with the echo back on, and then takes
// its usual course: the program's own handler, or the end of the program.
std::optional<QString> readHiddenLine(const QString& prompt);

} // namespace sostavo

#pragma once
// The texts shown for a failed system call on a file: Italian for the errors a user commonly
// meets (see SystemErrorTable.h), the system's own text for the rest. They go in parentheses
// after what could not be done: "impossibile leggere il file "X" (permesso negato)".
#include <QString>

#include <system_error>

class QFileDevice;

namespace sostavo
{

// The text of an errno value (of a GetLastError() code on Windows); SystemErrors_posix.cpp,
// SystemErrors_win.cpp.
QString systemErrorMessage(int error);

// The text of an error a std::filesystem call gave: as systemErrorMessage on POSIX systems, where
// its codes are errno values; the C++ library's own text on Windows.
QString errorCodeMessage(const std::error_code& error);

// The text of the last error of file: QFile only keeps the system's text (errorString()), which
// is given in Italian when it is the text of an error of the table; otherwise as it is.
QString fileErrorMessage(const QFileDevice& file);

} // namespace sostavo

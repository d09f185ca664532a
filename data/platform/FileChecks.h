#pragma once
// Checks made before the store reads a file or looks into a folder, so that a path that is not a
// plain file is refused at once instead of blocking the program (a FIFO waits for a writer) or
// reading without end (a link to /dev/zero), and a folder the user may not read is told apart
// from a missing file. The texts are Italian, ready to end a store error.
#include <QString>

namespace sostavo
{

// Why path cannot be read as a data file: it is not a regular file (a FIFO, a device, a socket,
// a folder, or a symbolic link to one of them) or it is a link that leads nowhere. Empty when it
// is a regular file or a link to one, and also when it is missing or cannot be examined, which
// opening it then reports. Nothing is opened.
QString regularFileProblem(const QString& path);

// The same for a file already open on descriptor (a C runtime descriptor): empty when it is a
// regular file. This closes the gap between the check by path and the open.
QString openFileProblem(int descriptor, const QString& path);

// True when the system refuses to reach path itself: a folder above it may not be searched.
bool accessDenied(const QString& path);

// True when the system refuses to list the folder or to reach the files in it.
bool folderAccessDenied(const QString& folder);

} // namespace sostavo

#pragma once
// Where a list of changes (sostavo-run's --changes, the window's export) may be written: never in
// the tables' folder or in the journals' folder (whatever the spelling: the folders are compared
// as folders, not as names), never over a file that is the same file as one there (a symbolic or a
// hard link to a table, an index, a journal), never over a folder or a device.
#include <QString>

namespace sostavo
{

// Why a list may not be put at path for the tables in dataFolder; empty when it may.
QString changeListTargetProblem(const QString& path, const QString& dataFolder);

} // namespace sostavo

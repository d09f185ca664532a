#pragma once
// Where a list of changes (sostavo-run's --changes, the window's export) may be written: never in
// the tables' folder or in the journals' folder (whatever the spelling: the folders are compared
// as folders, not as names), never over a file that is the same file as one there (a symbolic or a
// hard link to a table, an index, a journal), never over a folder or a device. And whatever the
// path says (the tables' folder may be reached through a second mount, another device to every
// identity check), never under a name of a table's files (.DB, .PX, .MB, .Xnn, ...: any letter
// case) and never over a file that holds a Paradox header or a journal's.
#include <QString>

namespace sostavo
{

// Why a list may not be put at path for the tables in dataFolder; empty when it may.
QString changeListTargetProblem(const QString& path, const QString& dataFolder);

} // namespace sostavo

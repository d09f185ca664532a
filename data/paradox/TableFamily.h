#pragma once
// The files that belong to one Paradox table, found next to its .DB file: they must be held and
// checked together, because the invoicing program opens them together.
#include <QString>
#include <QStringList>

namespace sostavo
{

// The table file first, then every file of its family in its folder: the same base name (any
// letter case) with the extension PX, MB, VAL, Xnn, Ynn, XGn or YGn (n a hexadecimal digit).
QStringList tableFamilyFiles(const QString& tableFile);

// Whether a file name of the family is a secondary index's data file (.Xnn, .XGn): the files
// whose header says which fields the index covers.
bool isSecondaryIndexFile(const QString& fileName);

// Whether a file name (any letter case) is one the Paradox engine gives the files of its tables:
// a table (.DB), a file of a table's family (see above), a table's view settings (.TV, .FAM) or a
// lock or network control file (.LCK, .NET).
bool isParadoxFileName(const QString& fileName);

// PARADOX.LCK and PDOXUSRS.LCK in the folder (any letter case), those that exist.
QStringList directoryLockFiles(const QString& folder);

} // namespace sostavo

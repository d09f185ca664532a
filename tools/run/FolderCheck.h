#pragma once
// The folder --db names, checked before a command does anything with it, so that a mistyped path
// is told in the words of the command line.
#include <QString>

namespace sostavo::cli
{

// Why folder cannot be the folder of the tables: missing, not a folder, or hidden by a folder
// above it that may not be searched. Empty when it is a folder (or a link to one).
QString dbFolderProblem(const QString& folder);

} // namespace sostavo::cli

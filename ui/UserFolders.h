#pragma once
// Where the file dialogs open when there is no better place.
#include <QString>

namespace sostavo
{

// The user's documents folder where it exists, else the home folder. (A file dialog given a folder
// that is not there opens in the working folder, which for a program started from a menu is
// anybody's guess.)
QString documentsFolder();

} // namespace sostavo

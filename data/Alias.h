#pragma once
// Database aliases: a name ("Vusk") that stands for the folder holding the tables. The
// configuration is an INI file sostavo/aliases.ini in the user's configuration folder
// (QStandardPaths::GenericConfigLocation), one section per alias with the folder in Path. The
// program writes it only when the user chooses the tables' folder: on a first start, when it names
// no folder for the alias, and from the window ("Cartella delle tabelle…").
#include <QString>

namespace sostavo
{

// The folder an alias stands for; throws StoreError when the alias is not configured.
QString resolveAlias(const QString& alias);

// The configuration file, whether or not it exists.
QString aliasFile();

// True when a folder is given for the alias, by the configuration file or for this process
// (whether or not that folder exists). Throws StoreError when the file cannot be read.
bool aliasHasFolder(const QString& alias);

// Gives the alias the folder in the configuration file, keeping every other line of it as it
// was; the file and its folder are created when missing. The file is replaced whole or not at
// all. Throws StoreError.
void saveAliasFolder(const QString& alias, const QString& folder);

// Maps an alias to a folder for this process only, ahead of the configuration file (developer
// tools and tests). An empty path removes the mapping.
void overrideAlias(const QString& alias, const QString& path);

} // namespace sostavo

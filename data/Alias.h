#pragma once
// Database aliases: a name ("Vusk") that stands for the folder holding the tables. The program
// only reads the configuration: an INI file sostavo/aliases.ini in the user's configuration
// folder (QStandardPaths::GenericConfigLocation), one section per alias with the folder in Path.
#include <QString>

namespace sostavo
{

// The folder an alias stands for; throws StoreError when the alias is not configured.
QString resolveAlias(const QString& alias);

// Maps an alias to a folder for this process only, ahead of the configuration file (developer
// tools and tests). An empty path removes the mapping.
void overrideAlias(const QString& alias, const QString& path);

} // namespace sostavo

// Qt follows the XDG variables itself on POSIX systems.
#include "data/platform/UserFolders.h"

#include <QFile>
#include <QStandardPaths>

namespace sostavo
{

QString userDataLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString userConfigLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

bool userDataLocationKnown()
{
    return !QFile::decodeName(qgetenv("XDG_DATA_HOME")).isEmpty() || !qEnvironmentVariableIsEmpty("HOME");
}

} // namespace sostavo

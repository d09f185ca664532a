// Windows knows no XDG variables: %LOCALAPPDATA% is the place. A variable set to a full path is
// honoured as on Linux, so that a script or a test can point the program elsewhere.
#include "data/platform/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace sostavo
{

namespace
{

QString honoured(const char* variable, QStandardPaths::StandardLocation otherwise)
{
    const QString xdg = QFile::decodeName(qgetenv(variable));
    if (QDir::isAbsolutePath(xdg))
        return QDir::fromNativeSeparators(xdg);
    return QStandardPaths::writableLocation(otherwise);
}

} // namespace

QString userDataLocation()
{
    return honoured("XDG_DATA_HOME", QStandardPaths::GenericDataLocation);
}

QString userConfigLocation()
{
    return honoured("XDG_CONFIG_HOME", QStandardPaths::GenericConfigLocation);
}

bool userDataLocationKnown()
{
    return true;
}

} // namespace sostavo

#include "data/Alias.h"

#include "data/Errors.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QStandardPaths>

namespace sostavo
{

namespace
{

// Per-process mappings; the store is used from one thread only.
QHash<QString, QString>& overrides()
{
    static QHash<QString, QString> map;
    return map;
}

// Alias names ignore case, as they did in the database engine.
QString aliasKey(const QString& alias)
{
    return alias.trimmed().toLower();
}

QString configurationFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/sostavo/aliases.ini");
}

QString configuredPath(const QString& alias, const QString& iniFile)
{
    if (!QFileInfo(iniFile).isFile())
        return {};
    QSettings settings(iniFile, QSettings::IniFormat);
    const QStringList groups = settings.childGroups();
    for (const QString& group : groups) {
        if (aliasKey(group) != aliasKey(alias))
            continue;
        const QString path = settings.value(group + QStringLiteral("/Path")).toString().trimmed();
        if (path.isEmpty())
            continue;
        // A relative folder is taken from where the configuration file is.
        return QFileInfo(QFileInfo(iniFile).absoluteDir(), path).absoluteFilePath();
    }
    return {};
}

} // namespace

void overrideAlias(const QString& alias, const QString& path)
{
    if (path.isEmpty())
        overrides().remove(aliasKey(alias));
    else
        overrides().insert(aliasKey(alias), path);
}

QString resolveAlias(const QString& alias)
{
    QString folder = overrides().value(aliasKey(alias));
    if (folder.isEmpty()) {
        const QString iniFile = configurationFile();
        folder = configuredPath(alias, iniFile);
        if (folder.isEmpty())
            throw StoreError(
                QStringLiteral("Alias \"%1\" non configurato: indicare la cartella delle tabelle nella voce "
                               "Path della sezione [%1] del file \"%2\".")
                    .arg(alias, QDir::toNativeSeparators(iniFile)));
    }
    if (!QFileInfo(folder).isDir())
        throw StoreError(QStringLiteral("La cartella \"%1\" dell'alias \"%2\" non esiste.")
                             .arg(QDir::toNativeSeparators(folder), alias));
    return folder;
}

} // namespace sostavo

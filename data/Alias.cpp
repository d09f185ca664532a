#include "data/Alias.h"

#include "data/Errors.h"
#include "data/SystemErrors.h"
#include "data/platform/FileChecks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QStandardPaths>

#include <utility>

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
#ifdef Q_OS_WIN
    // Windows knows no XDG_CONFIG_HOME: %LOCALAPPDATA% is the place. Set to a full path, it is
    // honoured as on Linux, so that a script or a test can point the alias elsewhere.
    const QString xdg = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    if (QDir::isAbsolutePath(xdg))
        return QDir::fromNativeSeparators(xdg) + QStringLiteral("/sostavo/aliases.ini");
#endif
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/sostavo/aliases.ini");
}

[[noreturn]] void iniLineError(const QString& iniFile, int number, const QString& line, const QString& cause)
{
    throw StoreError(QStringLiteral("Errore nel file \"%1\" alla riga %2 (\"%3\"): %4.")
                         .arg(QDir::toNativeSeparators(iniFile), QString::number(number), line, cause));
}

// QSettings passes over what it cannot read, so a mistyped line would only show as an alias
// "not configured": every line must be blank, a comment, "[Section]" or "Name=value".
void checkIniLines(const QString& iniFile)
{
    QFile file(iniFile);
    if (!file.open(QIODevice::ReadOnly))
        throw StoreError(QStringLiteral("Il file \"%1\" non si può leggere (%2).")
                             .arg(QDir::toNativeSeparators(iniFile), fileErrorMessage(file)));
    bool continued = false; // the previous line ended with a backslash: this one goes on with it
    for (int number = 1; !file.atEnd(); ++number) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        const bool wasContinued = std::exchange(continued, line.endsWith(QLatin1Char('\\')));
        if (wasContinued || line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']')) || line.size() < 3)
                iniLineError(iniFile, number, line, QStringLiteral("una sezione si scrive \"[Nome]\""));
        } else if (line.indexOf(QLatin1Char('=')) <= 0) {
            iniLineError(iniFile, number, line,
                         QStringLiteral("attesa una sezione \"[Nome]\" o una voce \"Nome=valore\""));
        }
    }
}

QString configuredPath(const QString& alias, const QString& iniFile)
{
    if (!QFileInfo::exists(iniFile))
        return {};
    if (const QString problem = regularFileProblem(iniFile); !problem.isEmpty())
        throw StoreError(problem.left(1).toUpper() + problem.mid(1) + QLatin1Char('.'));
    checkIniLines(iniFile);
    QSettings settings(iniFile, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        throw StoreError(QStringLiteral("Il file \"%1\" non si può leggere come configurazione degli alias.")
                             .arg(QDir::toNativeSeparators(iniFile)));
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
    if (!QFileInfo(folder).isDir()) {
        const QString nativeFolder = QDir::toNativeSeparators(folder);
        // A folder above it that may not be searched hides it: say so, not that it is missing.
        if (accessDenied(folder))
            throw StoreError(QStringLiteral("Accesso alla cartella \"%1\" dell'alias \"%2\" negato.")
                                 .arg(nativeFolder, alias));
        if (QFileInfo::exists(folder))
            throw StoreError(QStringLiteral("\"%1\", indicata per l'alias \"%2\", non è una cartella.")
                                 .arg(nativeFolder, alias));
        throw StoreError(
            QStringLiteral("La cartella \"%1\" dell'alias \"%2\" non esiste.").arg(nativeFolder, alias));
    }
    return folder;
}

} // namespace sostavo

#include "data/Alias.h"

#include "data/Errors.h"
#include "data/platform/FileChecks.h"
#include "data/platform/FileIo.h"
#include "data/platform/SystemErrors.h"
#include "data/platform/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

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

QString configuredFile()
{
    return userConfigLocation() + QStringLiteral("/sostavo/aliases.ini");
}

[[noreturn]] void iniLineError(const QString& iniFile, int number, const QString& line, const QString& cause)
{
    throw StoreError(QStringLiteral("Errore nel file \"%1\" alla riga %2 (\"%3\"): %4.")
                         .arg(QDir::toNativeSeparators(iniFile), QString::number(number), line, cause));
}

// "[Name]" gives Name; anything else an empty text.
QString sectionName(const QString& trimmedLine)
{
    if (trimmedLine.size() < 3 || !trimmedLine.startsWith(QLatin1Char('[')) ||
        !trimmedLine.endsWith(QLatin1Char(']')))
        return {};
    return trimmedLine.mid(1, trimmedLine.size() - 2);
}

bool isPathLine(const QString& trimmedLine)
{
    const qsizetype equals = trimmedLine.indexOf(QLatin1Char('='));
    return equals > 0 &&
           trimmedLine.left(equals).trimmed().compare(QLatin1String("Path"), Qt::CaseInsensitive) == 0;
}

// The folder as a quoted INI value: forward slashes (Windows takes them too), and the two
// characters a quoted value escapes. Quoted, a comma or a semicolon stays part of the path.
QString pathLine(const QString& folder)
{
    QString value = QDir::fromNativeSeparators(QFileInfo(folder).absoluteFilePath());
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QStringLiteral("Path=\"%1\"").arg(value);
}

// The alias file, line by line. Every line must be blank, a comment, "[Section]" or "Name=value"
// (a mistyped line would otherwise only show as an alias "not configured").
QStringList iniLines(const QString& iniFile)
{
    QFile file(iniFile);
    if (!file.open(QIODevice::ReadOnly))
        throw StoreError(QStringLiteral("Il file \"%1\" non si può leggere (%2).")
                             .arg(QDir::toNativeSeparators(iniFile), fileErrorMessage(file)));
    QStringList lines;
    for (int number = 1; !file.atEnd(); ++number) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        lines << line;
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']')) || line.size() < 3)
                iniLineError(iniFile, number, line, QStringLiteral("una sezione si scrive \"[Nome]\""));
        } else if (line.indexOf(QLatin1Char('=')) <= 0) {
            iniLineError(iniFile, number, line,
                         QStringLiteral("attesa una sezione \"[Nome]\" o una voce \"Nome=valore\""));
        }
    }
    return lines;
}

// The value of a "Path=" line. As written, backslashes and all ("C:\Gestionale\Dati",
// "\\server\dati"), so that a Windows path is written as Windows shows it; between double
// quotes (as the program writes it), \\ and \" stand for a backslash and a quote.
QString pathValue(const QString& trimmedLine)
{
    const QString value = trimmedLine.mid(trimmedLine.indexOf(QLatin1Char('=')) + 1).trimmed();
    if (value.size() < 2 || !value.startsWith(QLatin1Char('"')) || !value.endsWith(QLatin1Char('"')))
        return value;
    QString unquoted;
    for (qsizetype i = 1; i + 1 < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 2 < value.size() &&
            (value[i + 1] == QLatin1Char('\\') || value[i + 1] == QLatin1Char('"')))
            ++i;
        unquoted += value[i];
    }
    return unquoted;
}

QString configuredPath(const QString& alias, const QString& iniFile)
{
    if (!QFileInfo::exists(iniFile))
        return {};
    if (const QString problem = regularFileProblem(iniFile); !problem.isEmpty())
        throw StoreError(problem.left(1).toUpper() + problem.mid(1) + QLatin1Char('.'));
    bool inAlias = false;
    for (const QString& line : iniLines(iniFile)) {
        if (const QString name = sectionName(line); !name.isEmpty()) {
            inAlias = aliasKey(name) == aliasKey(alias);
            continue;
        }
        if (!inAlias || !isPathLine(line))
            continue;
        const QString path = pathValue(line);
        if (path.isEmpty())
            continue;
        // A relative folder is taken from where the configuration file is.
        return QFileInfo(QFileInfo(iniFile).absoluteDir(), path).absoluteFilePath();
    }
    return {};
}

} // namespace

QString aliasFile()
{
    return configuredFile();
}

bool aliasHasFolder(const QString& alias)
{
    return overrides().contains(aliasKey(alias)) || !configuredPath(alias, configuredFile()).isEmpty();
}

void saveAliasFolder(const QString& alias, const QString& folder)
{
    const QString iniFile = configuredFile();
    const QString nativeFile = QDir::toNativeSeparators(iniFile);
    QStringList lines;
    QString newline = QStringLiteral("\n");
    if (QFileInfo::exists(iniFile)) {
        if (const QString problem = regularFileProblem(iniFile); !problem.isEmpty())
            throw StoreError(problem.left(1).toUpper() + problem.mid(1) + QLatin1Char('.'));
        QFile file(iniFile);
        if (!file.open(QIODevice::ReadOnly))
            throw StoreError(QStringLiteral("Il file \"%1\" non si può leggere (%2).")
                                 .arg(nativeFile, fileErrorMessage(file)));
        const QString text = QString::fromUtf8(file.readAll());
        if (text.contains(QLatin1String("\r\n")))
            newline = QStringLiteral("\r\n");
        lines = text.split(newline);
        if (!lines.isEmpty() && lines.constLast().isEmpty())
            lines.removeLast();
    }

    // The alias's first section gets the one Path line, right below its heading; any other Path
    // line in it goes.
    qsizetype heading = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString name = sectionName(lines[i].trimmed());
        if (heading < 0) {
            if (!name.isEmpty() && aliasKey(name) == aliasKey(alias))
                heading = i;
            continue;
        }
        if (!name.isEmpty())
            break;
        if (!isPathLine(lines[i].trimmed()))
            continue;
        lines.remove(i);
        --i;
    }
    if (heading >= 0) {
        lines.insert(heading + 1, pathLine(folder));
    } else {
        if (!lines.isEmpty() && !lines.constLast().trimmed().isEmpty())
            lines << QString();
        lines << QLatin1Char('[') + alias + QLatin1Char(']') << pathLine(folder);
    }

    if (QString reason; !makeFolders(QFileInfo(iniFile).absolutePath(), reason))
        throw StoreError(QStringLiteral("La cartella \"%1\" non si può creare (%2).")
                             .arg(QDir::toNativeSeparators(QFileInfo(iniFile).absolutePath()), reason));
    QSaveFile file(iniFile);
    if (!file.open(QIODevice::WriteOnly) || file.write((lines.join(newline) + newline).toUtf8()) < 0 ||
        !file.commit())
        throw StoreError(
            QStringLiteral("Il file \"%1\" non si può scrivere (%2).").arg(nativeFile, file.errorString()));
}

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
        const QString iniFile = configuredFile();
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

/*
 * Sorts files by name alone, without reading their contents. Family members and Paradox names are
 * told by the text after the last dot, matched against anchored, case-insensitive patterns; lock
 * files are told by their whole name. The two listing functions read a folder, while the two
 * predicates work on the name and need no existing file.
 */
#include "data/paradox/TableFamily.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace sostavo
{

namespace
{

const QRegularExpression& familyExtension()
{
    static const QRegularExpression pattern(QStringLiteral("^(PX|MB|VAL|[XY][0-9A-F]{2}|[XY]G[0-9A-F])$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& secondaryIndexExtension()
{
    static const QRegularExpression pattern(QStringLiteral("^(X[0-9A-F]{2}|XG[0-9A-F])$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& paradoxExtension()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(DB|PX|MB|VAL|[XY][0-9A-F]{2}|[XY]G[0-9A-F]|TV|FAM|LCK|NET)$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QString extensionOf(const QString& fileName)
{
    // The last dot counts: "a.b.PX" gives "PX" here and "a.b" in baseOf. Without a dot the
    // extension is empty, which no pattern matches.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}

QString baseOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

} // namespace

QStringList tableFamilyFiles(const QString& tableFile)
{
    const QFileInfo table(tableFile);
    const QDir folder = table.absoluteDir();
    const QString base = baseOf(table.fileName());
    // The table comes first exactly as passed, even if it does not exist; the others get absolute
    // paths.
    QStringList files{tableFile};
    // Without the Hidden flag, entryList would leave hidden family files out.
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& entry : entries) {
        // The exact comparison keeps the table from being considered again; for "ART.DB", "art.px"
        // passes the base test and "ART2.PX" does not.
        if (entry == table.fileName() || baseOf(entry).compare(base, Qt::CaseInsensitive) != 0)
            continue;
        if (familyExtension().match(extensionOf(entry)).hasMatch())
            files << folder.filePath(entry);
    }
    return files;
}

bool isSecondaryIndexFile(const QString& fileName)
{
    return secondaryIndexExtension().match(extensionOf(QFileInfo(fileName).fileName())).hasMatch();
}

bool isParadoxFileName(const QString& fileName)
{
    return paradoxExtension().match(extensionOf(QFileInfo(fileName).fileName())).hasMatch();
}

QStringList directoryLockFiles(const QString& folder)
{
    QStringList files;
    const QDir dir(folder);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.compare(QLatin1String("PARADOX.LCK"), Qt::CaseInsensitive) == 0 ||
            entry.compare(QLatin1String("PDOXUSRS.LCK"), Qt::CaseInsensitive) == 0)
            files << dir.filePath(entry);
    }
    return files;
}

} // namespace sostavo

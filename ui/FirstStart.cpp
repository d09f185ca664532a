/*
 * Checks a folder for the required tables and repeats the folder dialog until a complete folder is
 * picked or the user cancels. offerTablesFolder goes on to the dialog only when the alias file was
 * read and gives no folder; chooseTablesFolder skips that test and holds the loop both share. Each
 * pick passes through missingTables, and only a folder with nothing missing reaches
 * saveAliasFolder.
 */
#include "ui/FirstStart.h"

#include "data/Alias.h"
#include "data/Errors.h"
#include "ui/Prompter.h"

#include <QDir>

namespace sostavo
{

namespace
{

const QString Alias = QStringLiteral("Vusk");

} // namespace

QStringList missingTables(const QString& folder, const QStringList& names)
{
    // Hidden and system files are listed too, so that a table with such an attribute is not
    // reported as missing.
    const QStringList present = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    QStringList missing;
    for (const QString& name : names) {
        if (!present.contains(name, Qt::CaseInsensitive))
            missing << name;
    }
    return missing;
}

bool offerTablesFolder(Prompter& prompter, const QStringList& tableNames, QWidget* parent)
{
    try {
        if (aliasHasFolder(Alias))
            return false;
    } catch (const StoreError&) {
        return false; // an alias file that cannot be read is the window's to report, not to replace
    }
    return chooseTablesFolder(prompter, tableNames, QDir::homePath(), parent);
}

bool chooseTablesFolder(Prompter& prompter, const QStringList& tableNames, const QString& startFolder,
                        QWidget* parent)
{
    QString start = startFolder;
    for (;;) {
        const QString folder = prompter.chooseFolder(
            parent, QStringLiteral("Scegliere la cartella delle tabelle del gestionale"), start);
        if (folder.isEmpty())
            return false;
        const QStringList missing = missingTables(folder, tableNames);
        if (missing.isEmpty()) {
            try {
                saveAliasFolder(Alias, folder);
            } catch (const StoreError& error) {
                // A failed save ends the loop: the caller gets false, as after a cancel, but the
                // user has seen the reason.
                prompter.showError(parent, error.text());
                return false;
            }
            prompter.showInformation(
                parent,
                QStringLiteral(
                    "La cartella delle tabelle \"%1\" è stata salvata nel file \"%2\" "
                    "(voce Path della sezione [%3]); per cambiarla, usare \"Cartella delle tabelle…\" "
                    "nella finestra o modificare quel file.")
                    .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(aliasFile()), Alias));
            return true;
        }
        prompter.showError(
            parent, QStringLiteral("La cartella \"%1\" non contiene le tabelle del gestionale (mancano: "
                                   "%2). Scegliere la cartella che contiene i file .DB.")
                        .arg(QDir::toNativeSeparators(folder), missing.join(QStringLiteral(", "))));
        // The dialog reopens at the folder just refused, so a subfolder or a neighbour is a step
        // away.
        start = folder;
    }
}

} // namespace sostavo

#pragma once
// The first start on a computer: the alias file is missing or names no folder for "Vusk" (the
// usual case right after installing), so the program offers to choose the tables' folder and keeps
// it in the alias file.
#include <QString>
#include <QStringList>

class QWidget;

namespace sostavo
{

class Prompter;

// The tables of names (file names, as the data module has them) that folder lacks, in the order
// given; letter case is not significant. Empty when every one is there.
QStringList missingTables(const QString& folder, const QStringList& names);

// When the alias "Vusk" has no folder, asks for one with the folder dialog until the user picks a
// folder that holds every table of tableNames or cancels; a folder without them is refused with a
// box saying which are missing. The folder picked is saved in the alias file and the user told
// where. Cancelled, nothing is written and the program goes on as without this step (the window
// then says the alias is not configured). Returns true when a folder was saved.
bool offerTablesFolder(Prompter& prompter, const QStringList& tableNames, QWidget* parent = nullptr);

// The same choice at any time ("Cartella delle tabelle…" in the window): the folder dialog opens at
// start, a folder without every table of tableNames is refused in the same words, and the folder
// picked is saved and told as on the first start. Returns true when a folder was saved.
bool chooseTablesFolder(Prompter& prompter, const QStringList& tableNames, const QString& start,
                        QWidget* parent = nullptr);

} // namespace sostavo

#pragma once
// The printable summary of a kept run: what an accountant files with the books.
#include <QString>

class QWidget;

namespace sostavo
{

class Prompter;
class TDMTutto;

// Prints the summary of the run whose journal id is journalId, kept for folder, through the print
// dialog (where the user can also choose a PDF file). Nothing happens when the dialog is
// cancelled. Throws StoreError when the journal or the tables cannot be read.
void printRunSummary(QWidget* parent, Prompter& prompter, TDMTutto& dm, const QString& folder,
                     const QString& journalId);

} // namespace sostavo

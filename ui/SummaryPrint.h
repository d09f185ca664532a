#pragma once
// The printable summary of a kept run: what an accountant files with the books.
#include <QString>

class QWidget;

namespace sostavo
{

class Prompter;
class TDMTutto;

// Prints the summary of the run whose journal id is journalId, kept for folder (the folder the data
// module's alias stands for), through the print dialog, where the user can also choose a PDF file:
// A4 pages, see SummaryPainter.h. Nothing happens when the dialog is cancelled. Throws StoreError,
// before the dialog, when there is no such run or a table cannot be read, and when the pages
// cannot be printed.
void printRunSummary(QWidget* parent, Prompter& prompter, TDMTutto& dm, const QString& folder,
                     const QString& journalId);

} // namespace sostavo

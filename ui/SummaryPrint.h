#pragma once
// The printable summary of a kept run: what an accountant files with the books.
#include <QString>

class QWidget;

namespace sostavo
{

class Prompter;
class TDMTutto;

// The full lists of changed prices longer than this many pages are printed only once the user
// says so again.
constexpr std::int64_t LongSummaryPages = 100;

// Prints the summary of the run whose journal id is journalId, kept for folder (the folder the data
// module's alias stands for). The run's changes are summed up first; then, when it changed prices,
// the user chooses between the summary alone (the default) and the summary with the full list of
// the changed prices, each with its pages; a list of more than LongSummaryPages pages is asked
// about again. Then the print dialog, where the user can also choose a PDF file: A4 pages, see
// SummaryPainter.h. Reading and painting show their progress in a dialog owned by parent, whose
// "Interrompi" stops them: a stopped print leaves no file (a PDF is written under another name
// and takes its own only when complete) and a printer's job is called off. Nothing happens when a
// dialog is cancelled. Throws StoreError, before any dialog, when there is no such run or a table
// cannot be read, and when the pages cannot be printed.
void printRunSummary(QWidget* parent, Prompter& prompter, TDMTutto& dm, const QString& folder,
                     const QString& journalId);

} // namespace sostavo

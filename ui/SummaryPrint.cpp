#include "ui/SummaryPrint.h"

#include "run/RunReport.h"
#include "ui/Prompter.h"
#include "ui/SummaryPainter.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

namespace sostavo
{

namespace
{

// The wait cursor while the pages are made: a long run's summary takes a while.
class BusyCursor
{
  public:
    BusyCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

void printRunSummary(QWidget* parent, Prompter& prompter, TDMTutto& dm, const QString& folder,
                     const QString& journalId)
{
    // Read before the dialog: a run that cannot be summed up is said at once.
    const RunReport report = runReport(dm, folder, journalId);

    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
    printer.setDocName(QStringLiteral("Riepilogo elaborazione"));
    printer.setCreator(QStringLiteral("Sostavo"));
    if (!prompter.choosePrinter(parent, printer))
        return;
    const BusyCursor busy;
    paintRunSummary(printer, report);
}

} // namespace sostavo

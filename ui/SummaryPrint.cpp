/*
 * Prints a run's summary: the report is read first, the journal's changes are then summed, and the
 * pages are measured so that the user can choose knowing their number. One SummaryContent goes
 * through measuring and painting; it refers to the report and totals held by printRunSummary,
 * which must outlive it. One progress dialog serves both reading and painting, and the callbacks
 * pass its cancel state on to the code doing the work. A named PDF is painted through a temporary
 * file, other output straight on the printer.
 */
#include "ui/SummaryPrint.h"

#include "data/Errors.h"
#include "run/RunReport.h"
#include "run/RunTotals.h"
#include "ui/Prompter.h"
#include "ui/SummaryChoiceDialog.h"
#include "ui/SummaryPainter.h"

#include <QDir>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrinter>
#include <QProgressDialog>
#include <QSaveFile>

#include <algorithm>
#include <climits>

namespace sostavo
{

namespace
{

// The progress dialog counts in int, so a larger count is held at its limit: 3,000,000,000 becomes
// 2,147,483,647 instead of wrapping to a negative value.
int progressValue(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, INT_MAX));
}

QString countText(std::int64_t count)
{
    return italianNumber(QString::number(count));
}

// The pages into the PDF file the print dialog chose: written beside it under a name of its own,
// and renamed to it only once complete, so that a stopped or failed print leaves no file (and an
// older file of that name as it was).
bool paintIntoFile(const QPrinter& printer, const SummaryContent& content,
                   const std::function<bool(std::int64_t, std::int64_t)>& pageDone)
{
    const QString path = printer.outputFileName();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw StoreError(
            QStringLiteral("Impossibile stampare il riepilogo: il file \"%1\" non si può scrivere "
                           "(%2).")
                .arg(QDir::toNativeSeparators(path), file.errorString()));
    bool finished = false;
    {
        // The writer keeps a pointer to file, so its scope ends before the file is committed or
        // cancelled.
        QPdfWriter writer(&file);
        // Resolution and layout come from the printer, so the paper and margins picked in the
        // print dialog decide the page breaks here too.
        writer.setResolution(printer.resolution());
        writer.setPageLayout(printer.pageLayout());
        writer.setTitle(printer.docName());
        writer.setCreator(printer.creator());
        finished = paintRunSummary(writer, content, pageDone);
    }
    if (!finished) {
        file.cancelWriting();
        return false;
    }
    // The rename happens here, and write errors held back until now show up here. If painting
    // throws, this is never reached and QSaveFile drops the temporary file.
    if (!file.commit())
        throw StoreError(
            QStringLiteral("Impossibile stampare il riepilogo: il file \"%1\" non si può scrivere "
                           "(%2).")
                .arg(QDir::toNativeSeparators(path), file.errorString()));
    return true;
}

} // namespace

void printRunSummary(QWidget* parent, Prompter& prompter, TDMTutto& dm, const QString& folder,
                     const QString& journalId)
{
    // Read before the dialogs: a run that cannot be summed up is said at once.
    const RunReport report = runReport(dm, folder, journalId);

    QProgressDialog progress(parent);
    progress.setObjectName(QStringLiteral("AvanzamentoRiepilogo"));
    progress.setWindowTitle(QStringLiteral("Stampa riepilogo"));
    progress.setCancelButtonText(QStringLiteral("Interrompi"));
    progress.setWindowModality(Qt::ApplicationModal);
    // Reaching the maximum must neither reset nor hide the dialog, since the code below decides
    // when each phase ends.
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setMinimumDuration(500);

    // The journal's changes summed up, one record after another.
    progress.setLabelText(QStringLiteral("Lettura delle modifiche dell'elaborazione…"));
    progress.setRange(0, progressValue(report.run.recordsWritten()));
    progress.setValue(0);
    std::optional<RunTotals> totals;
    QString problem;
    try {
        totals = runTotals(report, [&](std::int64_t read) {
            progress.setValue(progressValue(std::min(read, report.run.recordsWritten())));
            return !progress.wasCanceled();
        });
        // No totals and no error means the reading was cancelled.
        if (!totals)
            return;
    } catch (const StoreError& error) {
        // Not fatal: totals stays empty, the choice of lists is skipped, and the summary prints
        // this text in place of the prices.
        problem = error.text();
    }
    // Clears the cancel state before painting reuses the dialog; with auto-close off it does not
    // hide it, hence the next call.
    progress.reset();
    progress.hide();

    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
    printer.setDocName(QStringLiteral("Riepilogo elaborazione"));
    printer.setCreator(QStringLiteral("Sostavo"));
    SummaryContent content{report, totals ? &*totals : nullptr, problem, false};

    if (totals && totals->prices > 0) {
        // The pages on A4 as set above: another paper chosen in the print dialog changes them a little.
        const std::int64_t summaryPages = summaryPageCount(printer, content);
        // Set only to measure the longer version; the user's choice replaces it below.
        content.withPrices = true;
        const std::int64_t listedPages = summaryPageCount(printer, content);
        SummaryChoiceDialog choice(summaryPages, listedPages, totals->prices, parent);
        prompter.runModal(choice);
        if (choice.result() != QDialog::Accepted)
            return;
        content.withPrices = choice.withPrices();
        // Exactly 100 pages pass without a question, 101 are asked about.
        if (content.withPrices && listedPages > LongSummaryPages &&
            !prompter.askYesNo(parent, QStringLiteral("Con l'elenco completo dei %1 prezzi modificati il "
                                                      "riepilogo occupa %2 pagine. Stamparle tutte?")
                                           .arg(countText(totals->prices), countText(listedPages))))
            return;
    }
    if (!prompter.choosePrinter(parent, printer))
        return;

    progress.setLabelText(QStringLiteral("Stampa del riepilogo…"));
    // A provisional range: the page count comes with the first finished page, as the paper may
    // have changed.
    progress.setRange(0, 1);
    progress.setValue(0);
    const auto pageDone = [&](std::int64_t page, std::int64_t pages) {
        progress.setMaximum(progressValue(pages));
        progress.setLabelText(
            QStringLiteral("Stampa del riepilogo: pagina %1 di %2…").arg(countText(page), countText(pages)));
        // On a modal dialog setValue also handles pending events, so a click on the button is seen
        // by the check that follows.
        progress.setValue(progressValue(page));
        return !progress.wasCanceled();
    };
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        paintIntoFile(printer, content, pageDone);
    else
        paintRunSummary(printer, content, pageDone);
}

} // namespace sostavo

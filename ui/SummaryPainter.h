#pragma once
// The pages of a run's summary, painted on any paged device (a printer, a PDF file). Each page
// has the same header: the company, "Riepilogo elaborazione del <date> alle <time>" and
// "Pagina N di M". Then come the run's facts, a table of the records each table had handled and
// changed (per move too, in a run of several) with the totals of the VAT-inclusive prices before
// and after, and the number of prices changed. The full list of those prices (Tabella, Chiave,
// Campo, Prima, Dopo, its column heads repeated on every page) follows only when asked for.
//
// The prices are never held: their number (RunTotals) fixes the page count, and they are painted
// as the journal gives them, so a run of millions of prices is printed in constant memory and in
// time linear in its size.
#include <cstdint>
#include <functional>
#include <optional>

#include <QString>

class QPagedPaintDevice;

namespace sostavo
{

struct RunReport;
struct RunTotals;

struct SummaryContent {
    const RunReport& report;
    const RunTotals* totals = nullptr; // none when the changes could not be read:
    QString problem;                   // then why
    bool withPrices = false;           // the full list of changed prices
};

// The pages the summary takes on device (page size and margins set), measured without painting.
std::int64_t summaryPageCount(QPagedPaintDevice& device, const SummaryContent& content);

// Paints the summary on device, which must be ready to paint. pageDone is told each page as it is
// finished, with the page count; when it answers false the painting stops there (a printer's job
// is aborted) and false is returned. When the prices can no longer be read, the summary says so in
// their place. Throws StoreError when the device cannot be painted on (a file that cannot be
// written, a printer gone).
bool paintRunSummary(QPagedPaintDevice& device, const SummaryContent& content,
                     const std::function<bool(std::int64_t page, std::int64_t pages)>& pageDone = {});

} // namespace sostavo

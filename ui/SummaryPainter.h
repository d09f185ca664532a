#pragma once
// The pages of a run's summary, painted on any paged device (a printer, a PDF file). Each page
// has the same header: the company, "Riepilogo elaborazione del <date> alle <time>" and
// "Pagina N di M". The first page then gives the run's facts and the records it changed per
// table; the changed prices follow as a table (Tabella, Chiave, Campo, Prima, Dopo) whose column
// heads repeat on every page.
//
// The prices are never held: a first pass through the journal counts them, which fixes the page
// count, and a second one paints them as they come, so a run of millions of prices is printed in
// constant memory and in time linear in its size.
class QPagedPaintDevice;

namespace sostavo
{

struct RunReport;

// Paints the summary on device, which must be ready to paint (page size and margins set). When
// the prices can no longer be read, the summary says so in their place. Throws StoreError when
// the device cannot be painted on (a file that cannot be written, a printer gone).
void paintRunSummary(QPagedPaintDevice& device, const RunReport& report);

} // namespace sostavo

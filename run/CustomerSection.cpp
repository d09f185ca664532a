#include "data/DM_Tutto.h"
#include "run/CodeScan.h"
#include "run/Sections.h"

#include <array>

namespace sostavo
{

namespace
{

const std::array<QString, 1> CustomerCodeFields{QStringLiteral("Esenzioneiva")};

} // namespace

void runCustomerSection(RunState& run)
{
    TableStore& customers = *run.dm.cgana;
    const std::vector<TableWrites> writes{
        {run.dm.cgana.get(), {CustomerCodeFields.begin(), CustomerCodeFields.end()}}};
    openSectionFrame(run.view, {run.dm.cgana.get()}, writes, customers,
                     QStringLiteral("Aggiornamento anagrafica clienti in corso..."));
    CodeScan(customers, CustomerCodeFields, run.view, &run.customers);
    closeSectionFrame(run.view, writes, customers, RunView::Summary::Label11, run.customers);
}

} // namespace sostavo

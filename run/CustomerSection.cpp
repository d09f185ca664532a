/*
 * Replaces the old codes in the VAT code field of the customer table and counts the customers
 * changed. The plan declares the table, the field written and the new codes it can receive. The
 * run opens the section frame with that plan, scans the records, then closes the frame with the
 * final count.
 */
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

SectionPlan customerSectionPlan(RunState& run)
{
    SectionPlan plan;
    plan.tables = {run.dm.cgana.get()};
    plan.writes = {{run.dm.cgana.get(), {CustomerCodeFields.begin(), CustomerCodeFields.end()}}};
    // One constant per pair and field, repeats included: 20:22 and 10:22 list 22 twice.
    for (const CodePair& pair : codePairs(run.options)) {
        for (const QString& field : CustomerCodeFields)
            plan.constants.push_back({run.dm.cgana.get(), field, FieldValue::text(pair.newCode)});
    }
    return plan;
}

void runCustomerSection(RunState& run, const SectionPlan& plan)
{
    TableStore& customers = *run.dm.cgana;
    openSectionFrame(run.view, plan, customers,
                     QStringLiteral("Aggiornamento anagrafica clienti in corso..."));
    CodeScan(customers, CustomerCodeFields, run.options, run.view, &run.customers);
    closeSectionFrame(run.view, plan.writes, customers, RunProgress::Summary::Label11, run.customers);
}

} // namespace sostavo

/*
 * Plans and carries out the code substitution on the customer table: the plan declares the table,
 * the fields written and the new codes they may receive, and the run makes one scan inside the
 * section frame opened and closed with that plan.
 */
#include "data/DM_Tutto.h"
#include "run/CodeScan.h"
#include "run/Sections.h"

#include <array>

namespace sostavo
{

namespace
{

// The plan's write list, its constants and the scan all take their fields from this array, so they
// stay in step.
const std::array<QString, 1> CustomerCodeFields{QStringLiteral("Esenzioneiva")};

} // namespace

SectionPlan customerSectionPlan(RunState& run)
{
    SectionPlan plan;
    plan.tables = {run.dm.cgana.get()};
    plan.writes = {{run.dm.cgana.get(), {CustomerCodeFields.begin(), CustomerCodeFields.end()}}};
    for (const Move& move : run.options.moves) {
        if (move.limited())
            continue; // a customer's exemption code names no goods
        for (const QString& field : CustomerCodeFields)
            plan.constants.push_back({run.dm.cgana.get(), field, FieldValue::text(move.newCode)});
    }
    return plan;
}

void runCustomerSection(RunState& run, const SectionPlan& plan)
{
    TableStore& customers = *run.dm.cgana;
    openSectionFrame(run, plan, SectionId::Customers);
    CodeScan(customers, CustomerCodeFields, run.options.moves, run.view, &run.count(SectionId::Customers),
             run.walk);
    closeSectionFrame(run, plan, SectionId::Customers);
}

} // namespace sostavo

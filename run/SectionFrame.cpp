/*
 * Puts the common start and end around a section's work on its tables. Opening refreshes the
 * tables, asks for the exclusive write again and sets up the progress; closing clears the
 * progress, flushes the writes and shows the summary. The overloads that take a RunState look up
 * the section's main table and texts and pass them to the others. The holds outlast a section and
 * are let go by endExclusiveWrites.
 */
#include "run/Sections.h"

#include "data/DM_Tutto.h"
#include "data/store/WriteBracket.h"

namespace sostavo
{

void openSectionFrame(RunProgress& view, const SectionPlan& plan, TableStore& main, const QString& status)
{
    for (TableStore* table : plan.tables)
        ensureOpenAndRefreshed(*table);
    // Held since the run began; checked again for the fields of this section all the same.
    for (const TableWrites& write : plan.writes)
        if (WriteBracket* bracket = write.table->writeBracket())
            bracket->BeginExclusiveWrite(write.fields);
    view.setProgressPosition(0);
    view.setProgressVisible(true);
    // Read after the refresh above, so that the bar's length fits the records as they now stand.
    view.setProgressMaximum(main.RecordCount());
    view.setStatusText(status);
    view.repaint();
}

void closeSectionFrame(RunProgress& view, const std::vector<TableWrites>& writes, TableStore& main,
                       RunProgress::Summary summary, int counter)
{
    view.setProgressPosition(0);
    view.setProgressVisible(false);
    view.setStatusText(QString());
    // The summary tells the user the section is done: by then its writes must be on the disk.
    for (const TableWrites& write : writes)
        if (WriteBracket* bracket = write.table->writeBracket())
            bracket->FlushWrites();
    // Shows, say, 12/340: the counter over the main table's records. If a flush above throws, this
    // text is not set.
    view.setSummaryText(summary, QString::number(counter) + u'/' + QString::number(main.RecordCount()));
}

void openSectionFrame(RunState& run, const SectionPlan& plan, SectionId section)
{
    const SectionInfo& info = sectionInfo(section);
    openSectionFrame(run.view, plan, *(run.dm.*info.mainTable), QString::fromUtf8(info.status));
}

void closeSectionFrame(RunState& run, const SectionPlan& plan, SectionId section)
{
    const SectionInfo& info = sectionInfo(section);
    closeSectionFrame(run.view, plan.writes, *(run.dm.*info.mainTable), info.summary, run.count(section));
}

void endExclusiveWrites(TDMTutto& dm) noexcept
{
    // A fixed list, not the tables a run wrote: a further table that can be held must be added
    // here, or this call leaves its hold in place.
    for (TableStore* table : {dm.CodIVA.get(), dm.Mgart.get(), dm.mglis.get(), dm.cgana.get(),
                              dm.Dati_Fatturazione.get(), dm.Bolli.get(), dm.tabgenerale.get()}) {
        if (table)
            if (WriteBracket* bracket = table->writeBracket())
                bracket->EndExclusiveWrite();
    }
}

} // namespace sostavo

#include "run/Sections.h"

#include "data/DM_Tutto.h"

namespace sostavo
{

void openSectionFrame(RunProgress& view, const SectionPlan& plan, TableStore& main, const QString& status)
{
    for (TableStore* table : plan.tables)
        ensureOpenAndRefreshed(*table);
    // Held since the run began; checked again for the fields of this section all the same.
    for (const TableWrites& write : plan.writes)
        write.table->BeginExclusiveWrite(write.fields);
    view.setProgressPosition(0);
    view.setProgressVisible(true);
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
        write.table->FlushWrites();
    view.setSummaryText(summary, QString::number(counter) + u'/' + QString::number(main.RecordCount()));
}

void openSectionFrame(RunState& run, const SectionPlan& plan, SectionId section)
{
    // The check before the run walks the tables its transaction opened and holds: the frame is
    // the run's own.
    if (run.walk.checkOnly)
        return;
    const SectionInfo& info = sectionInfo(section);
    openSectionFrame(run.view, plan, *(run.dm.*info.mainTable), QString::fromUtf8(info.status));
}

void closeSectionFrame(RunState& run, const SectionPlan& plan, SectionId section)
{
    const SectionInfo& info = sectionInfo(section);
    if (run.walk.checkOnly)
        return; // nothing was written, and the summary is the run's to set
    closeSectionFrame(run.view, plan.writes, *(run.dm.*info.mainTable), info.summary, run.count(section));
}

void endExclusiveWrites(TDMTutto& dm) noexcept
{
    for (TableStore* table : {dm.CodIVA.get(), dm.Mgart.get(), dm.mglis.get(), dm.cgana.get(),
                              dm.Dati_Fatturazione.get(), dm.Bolli.get(), dm.tabgenerale.get()}) {
        if (table)
            table->EndExclusiveWrite();
    }
}

} // namespace sostavo

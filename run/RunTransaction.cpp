#include "run/RunTransaction.h"

#include "data/Alias.h"
#include "data/DM_Tutto.h"
#include "data/Errors.h"
#include "data/journal/Rollback.h"
#include "data/journal/RunJournal.h"

#include <algorithm>

namespace sostavo
{

RunTransaction::RunTransaction(TDMTutto& dm, RunMode mode) : m_dm(dm), m_mode(std::move(mode)) {}

RunTransaction::~RunTransaction()
{
    release();
}

void RunTransaction::release() noexcept
{
    if (m_released)
        return;
    if (m_mode.changes)
        for (TableStore* table : m_written)
            table->ObserveChanges({});
    endExclusiveWrites(m_dm);
    m_released = true;
}

void RunTransaction::prepare(const std::vector<const SectionPlan*>& plans, const QJsonObject& details)
{
    std::vector<TableStore*> tables;
    std::vector<std::pair<TableStore*, QStringList>> written;
    for (const SectionPlan* plan : plans) {
        for (TableStore* table : plan->tables)
            if (std::find(tables.begin(), tables.end(), table) == tables.end())
                tables.push_back(table);
        for (const TableWrites& write : plan->writes) {
            auto it = std::find_if(written.begin(), written.end(),
                                   [&](const auto& entry) { return entry.first == write.table; });
            if (it == written.end())
                written.emplace_back(write.table, write.fields);
            else
                it->second << write.fields;
        }
    }
    if (tables.empty())
        return;

    m_dataFolder = resolveAlias(tables.front()->DatabaseName());
    // A run on top of one that a crash interrupted would leave that one impossible to undo.
    for (const JournalSummary& journal : journalsOf(m_dataFolder, JournalReading::OpenOnly))
        if (journal.state == JournalSummary::State::Interrupted)
            throw StoreError(QStringLiteral(
                "Un'elaborazione precedente su questa cartella si è interrotta e non è stata ancora "
                "annullata: riavviare il programma per ripristinare le tabelle."));

    for (TableStore* table : tables)
        if (!table->Active())
            table->SetActive(true);
    for (const auto& [table, fields] : written) {
        if (m_mode.preview)
            table->KeepWritesInMemory();
        table->BeginExclusiveWrite(fields);
        m_written.push_back(table);
    }
    for (TableStore* table : tables)
        table->Refresh();
    for (const SectionPlan* plan : plans)
        for (const ConstantWrite& constant : plan->constants)
            constant.table->CheckWritable(constant.field, constant.value);
    if (m_mode.changes)
        for (TableStore* table : m_written)
            table->ObserveChanges(m_mode.changes);
    if (m_mode.preview)
        return;

    m_journal = RunJournal::create(m_dataFolder, QStringLiteral("run"), details);
    for (TableStore* table : m_written)
        table->JournalWrites(m_journal.get());
}

void RunTransaction::commit(const QJsonObject& counts)
{
    if (!m_journal)
        return;
    for (TableStore* table : m_written)
        table->FlushWrites();
    m_journal->end(QStringLiteral("completed"), QString(), counts);
    release();
    pruneJournals(m_dataFolder);
}

void RunTransaction::abandon(const QString& error, const QJsonObject& counts) noexcept
{
    if (!m_journal)
        return;
    for (TableStore* table : m_written) {
        try {
            table->FlushWrites();
        } catch (...) {
            // A batch the disk refused was put back and voided in the journal: what the journal
            // holds is what the tables hold, so the run is closed as stopped all the same.
        }
    }
    try {
        m_journal->end(QStringLiteral("error"), error, counts);
    } catch (...) {
        // The journal stays open: the next start rolls the run back.
    }
    release();
}

RunOutcome RunTransaction::outcome() const
{
    RunOutcome outcome;
    outcome.dataFolder = m_dataFolder;
    if (m_journal) {
        outcome.journalId = m_journal->id();
        outcome.changedRecords = m_journal->spanCount() > 0;
    }
    return outcome;
}

} // namespace sostavo

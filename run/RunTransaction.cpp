#include "run/RunTransaction.h"

#include "data/Alias.h"
#include "data/DM_Tutto.h"
#include "data/Errors.h"
#include "data/journal/JournalCatalogue.h"
#include "data/journal/Rollback.h"
#include "data/journal/RunJournal.h"
#include "data/store/WriteBracket.h"
#include "run/KeptRuns.h"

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
            if (WriteBracket* bracket = table->writeBracket())
                bracket->ObserveChanges({});
    endExclusiveWrites(m_dm);
    m_released = true;
}

namespace
{

// A constant goes into its field as it is or not at all. A code is written whole: a field narrower
// than the code would keep its first characters, which name another code or none.
void checkConstant(const ConstantWrite& constant)
{
    TableStore& table = *constant.table;
    if (WriteBracket* bracket = table.writeBracket())
        bracket->CheckWritable(constant.field, constant.value);
    if (constant.value.kind() != FieldValue::Kind::Text)
        return;
    const QString code = constant.value.toText();
    const FieldValue stored = table.StoredValue(constant.field, constant.value);
    const QString kept = stored.isNull() ? QString() : stored.toText();
    if (kept != code)
        throw StoreError(QStringLiteral("Tabella \"%1\", campo \"%2\": il codice IVA \"%3\" è più lungo del "
                                        "campo, che ne terrebbe solo \"%4\". Nessuna tabella è stata "
                                        "modificata.")
                             .arg(table.TableName(), constant.field, code, kept));
}

} // namespace

void RunTransaction::prepare(const std::vector<const SectionPlan*>& plans)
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
    // A run on top of an unfinished one would mix the books: that one could then be neither
    // recovered nor undone.
    if (const QString blocked = unfinishedWorkRefusal(m_dataFolder); !blocked.isEmpty())
        throw StoreError(blocked);

    // A table the run writes is opened under its hold where it is not open yet, and so read once;
    // one open already is read again through the hold. The others are opened (or read again) as
    // usual.
    for (const auto& [table, fields] : written) {
        if (m_mode.preview) {
            if (!table->Active())
                table->SetActive(true);
            if (WriteBracket* bracket = table->writeBracket())
                bracket->KeepWritesInMemory();
        }
        if (WriteBracket* bracket = table->writeBracket())
            bracket->BeginExclusiveWrite(fields);
        m_written.push_back(table);
    }
    for (TableStore* table : tables) {
        if (!table->Active())
            table->SetActive(true);
        table->Refresh();
    }
    for (const SectionPlan* plan : plans)
        for (const ConstantWrite& constant : plan->constants)
            checkConstant(constant);
    if (m_mode.changes)
        for (TableStore* table : m_written)
            if (WriteBracket* bracket = table->writeBracket())
                bracket->ObserveChanges(m_mode.changes);
}

void RunTransaction::begin(const QJsonObject& details)
{
    if (m_mode.preview || m_written.empty())
        return;
    m_journal = RunJournal::create(m_dataFolder, QStringLiteral("run"), details);
    for (TableStore* table : m_written)
        if (WriteBracket* bracket = table->writeBracket())
            bracket->JournalWrites(m_journal.get());
    // The tables it holds are named before anything is written: they tell a live run.
    m_journal->flush();
}

void RunTransaction::commit(const QJsonObject& counts)
{
    if (!m_journal)
        return;
    for (TableStore* table : m_written)
        if (WriteBracket* bracket = table->writeBracket())
            bracket->FlushWrites();
    if (m_journal->spanCount() == 0) {
        // Not a byte changed (the new code equal to the old one, or nothing matched): nothing to
        // undo, and no place taken among the kept runs.
        release(); // the tables let go of the journal before it goes
        if (m_journal->spanCount() == 0) {
            m_journal->discard();
            m_journal.reset();
            return;
        }
    }
    m_journal->end(QStringLiteral("completed"), QString(), counts);
    release();
    pruneJournals(m_dataFolder);
}

void RunTransaction::abandon(const QString& error, const QJsonObject& counts, bool rollBack) noexcept
{
    if (!m_journal)
        return;
    for (TableStore* table : m_written) {
        if (m_journal->broken())
            break;
        try {
            if (WriteBracket* bracket = table->writeBracket())
                bracket->FlushWrites();
        } catch (...) {
            // A batch the disk refused was put back and voided in the journal: what the journal
            // holds is what the tables hold, so the run is closed as stopped all the same.
        }
    }
    if (m_journal->spanCount() > 0 && !m_journal->broken() && !rollBack) {
        try {
            m_journal->end(QStringLiteral("error"), error, counts);
            release();
            return;
        } catch (...) {
            // The journal broke on its last record: the run is rolled back from it.
        }
    }
    release(); // the tables let go of the journal; a rollback holds them itself
    if (m_journal->spanCount() == 0) {
        // Nothing reached a table: a table is written only after its spans were durable, and a
        // batch put back was voided (one that could not be put back keeps its spans).
        if (m_journal->broken()) {
            m_outcome.journalProblem = m_journal->brokenReason();
            m_outcome.rolledBack = true; // the tables are as before the run
        }
        m_journal->discard();
        m_journal.reset();
        return;
    }
    // A journal that a failed flush left saying the run ended (its header could be neither made
    // durable nor put back) is taken at its word: the run ended, and rolling back under it would
    // leave tables that no journal describes.
    if (const std::optional<journal::Mark> mark = journalMark(m_journal->path());
        mark && *mark != journal::Mark::Open) {
        m_outcome.journalProblem = m_journal->brokenReason();
        m_outcome.endedAnyway = true;
        return;
    }
    rollBackFromJournal();
}

void RunTransaction::rollBackFromJournal() noexcept
{
    m_outcome.journalProblem = m_journal->broken() ? m_journal->brokenReason() : QString();
    try {
        JournalSummary own;
        own.path = m_journal->path();
        own.id = m_journal->id();
        own.kind = QStringLiteral("run");
        rollBackJournal(own, m_dataFolder, RollbackMode::Recover);
        m_outcome.rolledBack = true;
    } catch (const Error& error) {
        m_outcome.rollbackProblem = error.text();
    } catch (...) {
        m_outcome.rollbackProblem = QStringLiteral("errore imprevisto");
    }
}

RunOutcome RunTransaction::outcome() const
{
    RunOutcome outcome = m_outcome;
    outcome.dataFolder = m_dataFolder;
    if (m_journal) {
        outcome.journalId = m_journal->id();
        outcome.changedRecords = !outcome.rolledBack && (m_journal->spanCount() > 0 || outcome.endedAnyway);
    }
    return outcome;
}

} // namespace sostavo

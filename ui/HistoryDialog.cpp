/*
 * Shows the kept runs in a grid, newest first, and starts the three actions on them: showing
 * changes, printing the summary and undoing. refresh fills the grid and stores in the cells'
 * UserRole what the dialog needs later, so selection and buttons work from the cells and not from
 * the entries, which are dropped when refresh ends. The actions run inside runHandler and hand
 * their long work to m_busy between setWorking(true) and setWorking(false). The flag m_working
 * disables the controls and turns away a second action meanwhile. An undo ends with a refresh,
 * since it changes the states shown.
 */
#include "ui/HistoryDialog.h"

#include "data/DM_Tutto.h"
#include "data/Errors.h"
#include "data/journal/JournalChanges.h"
#include "run/KeptRuns.h"
#include "run/RunHistory.h"
#include "ui/ChangesDialog.h"
#include "ui/ErrorBox.h"
#include "ui/Prompter.h"
#include "ui/SummaryPrint.h"
#include "ui/TableTotals.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace sostavo
{

namespace
{

// The order is that of the header labels set in the constructor; ColumnCount stays last because it
// serves as the number of columns.
enum Column { Date, Codes, Sections, State, Id, ColumnCount };

// The tooltip repeats the text because a column may be too narrow to show it whole.
QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setToolTip(text);
    return item;
}

// The newest run an undo would undo now: not undone yet, not rolled back.
const JournalSummary* newestUndoable(const std::vector<HistoryEntry>& entries)
{
    // The entries run from oldest to newest, so the search starts at the back. The pointer
    // returned points into entries and is good only as long as that vector lives unchanged.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const JournalSummary& run = it->journal;
        if (it->isRun() && run.state != JournalSummary::State::Undone &&
            run.state != JournalSummary::State::RolledBack)
            return &run;
    }
    return nullptr;
}

} // namespace

// dm and prompter are kept as references and must outlive the dialog; the folder's path and the
// busy runner are kept as the dialog's own.
HistoryDialog::HistoryDialog(const QString& dataFolder, TDMTutto& dm, Prompter& prompter, BusyRunner busy,
                             QWidget* parent)
    : QDialog(parent), m_folder(dataFolder), m_dm(dm), m_prompter(prompter), m_busy(std::move(busy))
{
    setObjectName(QStringLiteral("Cronologia"));
    setWindowTitle(QStringLiteral("Cronologia delle elaborazioni"));
    setModal(true);
    resize(820, 420);

    auto* layout = new QVBoxLayout(this);
    m_runs = new QTableWidget(this);
    m_runs->setObjectName(QStringLiteral("ElencoElaborazioni"));
    m_runs->setColumnCount(ColumnCount);
    m_runs->setHorizontalHeaderLabels({QStringLiteral("Data"), QStringLiteral("Codici"),
                                       QStringLiteral("Sezioni e record"), QStringLiteral("Stato"),
                                       QStringLiteral("Giornale")});
    m_runs->verticalHeader()->hide();
    m_runs->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_runs->setSelectionMode(QAbstractItemView::SingleSelection);
    m_runs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_runs->setWordWrap(false);
    m_runs->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // This must follow the call for all the columns, which would otherwise put this one back to
    // the width of its contents.
    m_runs->horizontalHeader()->setSectionResizeMode(Sections, QHeaderView::Stretch);
    layout->addWidget(m_runs, 1);
    // The selected run in full: its sections with their counts one a line, and its error, or
    // what is wrong with its journal, whole (the grid's state column holds a few words).
    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("DettaglioStato"));
    m_detail->setWordWrap(true);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_detail->hide();
    layout->addWidget(m_detail);
    m_empty = new QLabel(QStringLiteral("Nessuna elaborazione registrata per questa cartella."), this);
    m_empty->setObjectName(QStringLiteral("NessunaElaborazione"));
    layout->addWidget(m_empty);

    auto* buttons = new QDialogButtonBox(this);
    m_changes = buttons->addButton(QStringLiteral("Modifiche…"), QDialogButtonBox::ActionRole);
    m_changes->setObjectName(QStringLiteral("Modifiche"));
    m_print = buttons->addButton(QStringLiteral("Stampa riepilogo…"), QDialogButtonBox::ActionRole);
    m_print->setObjectName(QStringLiteral("StampaRiepilogo"));
    m_undo = buttons->addButton(QStringLiteral("Annulla elaborazione"), QDialogButtonBox::ActionRole);
    m_undo->setObjectName(QStringLiteral("AnnullaElaborazione"));
    m_close = buttons->addButton(QStringLiteral("Chiudi"), QDialogButtonBox::RejectRole);
    m_close->setObjectName(QStringLiteral("Chiudi"));
    layout->addWidget(buttons);

    connect(m_changes, &QPushButton::clicked, this, [this] { showChanges(); });
    connect(m_print, &QPushButton::clicked, this, [this] { printSummary(); });
    connect(m_undo, &QPushButton::clicked, this, [this] { undoNewest(); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_runs, &QTableWidget::itemSelectionChanged, this, [this] { updateButtons(); });
    connect(m_runs, &QTableWidget::cellDoubleClicked, this, [this] { showChanges(); });

    // Comes last because refresh and the updateButtons it calls use every widget created above.
    refresh();
}

namespace
{

// The records a run left as they were, as many as a tooltip shows; the rest counted.
constexpr qsizetype SkippedShown = 40;

// Lists the first SkippedShown records and counts the others: with 45 skipped, 40 are named and
// the last line says "e altri 5"; with exactly 40 there is no such line.
QString skippedTooltip(const QStringList& skipped)
{
    QStringList lines{QStringLiteral("Record senza prezzo IVATO lasciati invariati:")};
    lines << skipped.mid(0, SkippedShown);
    if (skipped.size() > SkippedShown)
        lines << QStringLiteral("e altri %1 (tutti con \"sostavo-run --history\")")
                     .arg(skipped.size() - SkippedShown);
    return lines.join(u'\n');
}

} // namespace

void HistoryDialog::refresh()
{
    std::vector<HistoryEntry> entries;
    // When the read fails, runHandler shows the error and entries stays empty, so the grid is then
    // emptied too.
    runHandler(m_prompter, this, [&] { entries = historyEntries(m_folder); });
    m_runs->clearContents();
    m_runs->setRowCount(static_cast<int>(entries.size()));
    // Newest first: the run an undo would take is at the top.
    int row = 0;
    // The iterator goes backwards while row counts up: of three entries, the last goes to row 0
    // and the first to row 2.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it, ++row) {
        m_runs->setItem(row, Date, cell(it->date));
        m_runs->setItem(row, Codes, cell(it->codes));
        QTableWidgetItem* sections = cell(it->sections);
        // One section a line in the pane below the grid.
        sections->setData(Qt::UserRole,
                          QString(it->sections).replace(QStringLiteral("; "), QStringLiteral("\n")));
        if (!it->skipped.isEmpty())
            sections->setToolTip(skippedTooltip(it->skipped));
        m_runs->setItem(row, Sections, sections);
        QTableWidgetItem* state = cell(it->state);
        if (!it->stateDetail.isEmpty()) {
            // The detail goes in UserRole only when there is one; updateButtons takes an empty
            // value as nothing to add.
            state->setToolTip(QStringLiteral("%1: %2").arg(it->state, it->stateDetail));
            state->setData(Qt::UserRole, it->stateDetail);
        }
        m_runs->setItem(row, State, state);
        QTableWidgetItem* id = cell(it->journal.id);
        // Tells selectedIsRun whether the row is a run, which the text of the id does not show.
        id->setData(Qt::UserRole, it->isRun());
        m_runs->setItem(row, Id, id);
    }
    if (row > 0)
        m_runs->selectRow(0);
    m_empty->setVisible(row == 0);
    const JournalSummary* undoable = newestUndoable(entries);
    m_undo->setToolTip(undoable ? QStringLiteral("Annulla l'elaborazione %1").arg(describeRun(*undoable))
                                : QStringLiteral("Nessuna elaborazione da annullare"));
    // Called directly because selecting row 0 sends no signal when that row was already selected,
    // and an empty grid selects nothing.
    updateButtons();
}

// The actions identify the run by this id and not by its row, and look it up again in the folder.
// Empty when nothing is selected.
QString HistoryDialog::selectedId() const
{
    const QList<QTableWidgetItem*> selected = m_runs->selectedItems();
    if (selected.isEmpty())
        return {};
    const QTableWidgetItem* id = m_runs->item(selected.first()->row(), Id);
    return id ? id->text() : QString();
}

bool HistoryDialog::selectedIsRun() const
{
    const QList<QTableWidgetItem*> selected = m_runs->selectedItems();
    if (selected.isEmpty())
        return false;
    const QTableWidgetItem* id = m_runs->item(selected.first()->row(), Id);
    return id && id->data(Qt::UserRole).toBool();
}

void HistoryDialog::updateButtons()
{
    // The selected run in the pane below: its sections with their counts, its state with the error
    // or the damage, whole.
    const QList<QTableWidgetItem*> selected = m_runs->selectedItems();
    QStringList detail;
    if (!selected.isEmpty()) {
        const int row = selected.first()->row();
        if (const QTableWidgetItem* sections = m_runs->item(row, Sections))
            detail << sections->data(Qt::UserRole).toString();
        if (const QTableWidgetItem* state = m_runs->item(row, State);
            state && !state->data(Qt::UserRole).toString().isEmpty())
            detail << QStringLiteral("%1: %2").arg(state->text(), state->data(Qt::UserRole).toString());
    }
    // An entry without sections would otherwise leave a blank line, and the pane would show with
    // nothing in it.
    detail.removeAll(QString());
    m_detail->setText(detail.join(u'\n'));
    m_detail->setVisible(!detail.isEmpty());

    const bool run = !m_working && selectedIsRun();
    m_changes->setEnabled(run);
    m_print->setEnabled(run);
    // Undo does not depend on the selected row: it takes the newest run that can be undone, so
    // rows in the grid are enough to enable it.
    m_undo->setEnabled(!m_working && m_runs->rowCount() > 0);
    m_close->setEnabled(!m_working);
}

// Whoever passes true must pass false on every way out, exceptions included; otherwise the grid
// and the buttons stay disabled. That is why each action has a catch that resets it and throws
// again.
void HistoryDialog::setWorking(bool working)
{
    m_working = working;
    m_runs->setEnabled(!working);
    updateButtons();
}

void HistoryDialog::showChanges()
{
    // A double-click on the grid arrives here without passing through the button, so the button's
    // conditions are tested again.
    if (m_working || !selectedIsRun())
        return;
    const QString id = selectedId();
    runHandler(m_prompter, this, [&] {
        // The journal is looked up anew because it may have gone since the grid was filled.
        const std::optional<JournalSummary> run = journalById(m_folder, id);
        if (!run)
            throw StoreError(
                QStringLiteral("Il giornale dell'elaborazione \"%1\" non è più disponibile.").arg(id));
        auto rows = std::make_shared<ChangeRows>();
        setWorking(true);
        try {
            // The work uses this method's locals by reference, so m_busy must have finished it
            // before returning.
            m_busy(QStringLiteral("Lettura delle modifiche dell'elaborazione…"),
                   [&] { readRunChanges(*run, rows->observer(), m_folder, m_dm.passwords()); });
        } catch (...) {
            setWorking(false);
            throw;
        }
        setWorking(false);
        const std::map<QString, std::int64_t> handled = handledPerTable(*run);
        std::map<QString, std::int64_t> tables = rows->recordsPerTable();
        // Tables the run handled without a recorded change join with 0, so that their totals are
        // read as well; try_emplace leaves existing counts alone. With A:10 and B:3 handled and
        // A:7 changed, tables becomes A:7 and B:0.
        for (const auto& [table, records] : handled)
            tables.try_emplace(table, 0);
        ChangesDialog dialog(ChangesDialog::Kind::KeptRun,
                             QStringLiteral("Modifiche dell'elaborazione %1").arg(describeRun(*run)), rows,
                             {handled, tableTotals(m_dm, tables)}, m_folder, m_prompter, this);
        m_prompter.runModal(dialog);
    });
}

void HistoryDialog::printSummary()
{
    if (m_working || !selectedIsRun())
        return;
    const QString id = selectedId();
    runHandler(m_prompter, this, [&] {
        setWorking(true);
        try {
            m_busy(QStringLiteral("Stampa del riepilogo in corso…"),
                   [&] { printRunSummary(this, m_prompter, m_dm, m_folder, id); });
        } catch (...) {
            setWorking(false);
            throw;
        }
        setWorking(false);
    });
}

void HistoryDialog::undoNewest()
{
    if (m_working)
        return;
    runHandler(m_prompter, this, [&] {
        // Read again so that the question names the run as the folder stands now, not as the grid
        // last showed it. With no run to undo, no question is asked and the messages of
        // undoLastRun give the answer.
        const std::vector<HistoryEntry> entries = historyEntries(m_folder);
        if (const JournalSummary* run = newestUndoable(entries)) {
            if (!m_prompter.askYesNo(this,
                                     QStringLiteral("Annullare l'elaborazione %1? Le tabelle torneranno "
                                                    "com'erano prima di essa.")
                                         .arg(describeRun(*run))))
                return;
        }
        UndoResult result;
        setWorking(true);
        try {
            m_busy(QStringLiteral("Annullamento dell'elaborazione in corso…"),
                   [&] { result = undoLastRun(m_folder); });
        } catch (...) {
            setWorking(false);
            // After a failure too the grid is read again, so it shows the states the attempt left
            // behind.
            refresh();
            throw;
        }
        setWorking(false);
        refresh();
        // The signal goes out only for an undo that was made, and before the box, so its receivers
        // need not wait for the user to close it. The messages are shown in both cases.
        if (result.undone)
            emit runUndone();
        m_prompter.showInformation(this, result.messages.join(u'\n'));
    });
}

} // namespace sostavo

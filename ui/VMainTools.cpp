// The main window's tools beside "Elabora": the preview of a run, the history of the runs kept
// for the folder (with their changes and the undo) and the printed summary of the last run.
#include "ui/VMain.h"

#include "data/Alias.h"
#include "data/DM_Tutto.h"
#include "data/Errors.h"
#include "data/ProgressHook.h"
#include "data/YieldHook.h"
#include "data/journal/JournalCatalogue.h"
#include "run/KeptRuns.h"
#include "run/RunControl.h"
#include "run/RunDoor.h"
#include "run/RunOptions.h"
#include "run/SectionTable.h"
#include "ui/ChangeRows.h"
#include "ui/ChangesDialog.h"
#include "ui/ErrorBox.h"
#include "ui/HistoryDialog.h"
#include "ui/PreviewProgress.h"
#include "ui/Prompter.h"
#include "ui/SummaryPrint.h"
#include "ui/TableTotals.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <variant>

namespace sostavo
{

namespace
{

// Only the difference to ToolTop matters later: 469 - 403 = 66 pixels from the top of the button
// row to the bottom of the window. placeToolButtons keeps that distance, so a window 500 high puts
// the row at 434.
constexpr int ClientHeight = 469;
constexpr int ToolTop = 403; // the row of "Elabora" and "Chiudi"

QPushButton* toolButton(QWidget* parent, const char* name, const QString& text, int x, int w)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(true);
    // Outside the window's Tab cycle, which stays as it always was: reached by Alt and the
    // underlined letter, or by a click.
    button->setFocusPolicy(Qt::ClickFocus);
    button->setGeometry(x, ToolTop, w, 30);
    return button;
}

} // namespace

TVMainMenu::StatusLook TVMainMenu::statusLook() const
{
    return {Label4->text(), Label4->toolTip(), Barrazza->isVisibleTo(this), m_progressPosition,
            m_progressMaximum};
}

void TVMainMenu::restoreStatusLook(const StatusLook& look)
{
    setStatusLine(look.status);
    Label4->setToolTip(look.statusToolTip);
    m_progressMaximum = look.progressMaximum;
    m_progressPosition = look.progressPosition;
    showProgress();
    Barrazza->setVisible(look.barVisible);
}

void TVMainMenu::createToolButtons()
{
    ButtonAnteprima = toolButton(this, "ButtonAnteprima", QStringLiteral("&Anteprima…"), 16, 108);
    ButtonCronologia = toolButton(this, "ButtonCronologia", QStringLiteral("C&ronologia…"), 128, 90);
    ButtonRiepilogo = toolButton(this, "ButtonRiepilogo", QStringLiteral("Stampa r&iepilogo…"), 222, 120);
    ButtonCodiciInUso = toolButton(this, "ButtonCodiciInUso", QStringLiteral("&Codici in uso…"), 346, 110);
    ButtonAnteprima->setToolTip(QStringLiteral("Mostra ogni modifica che l'elaborazione farebbe, senza "
                                               "modificare nessuna tabella"));
    ButtonCronologia->setToolTip(
        QStringLiteral("Le elaborazioni fatte su questa cartella: modifiche, riepilogo, annullamento"));
    ButtonRiepilogo->setToolTip(
        QStringLiteral("Stampa o salva in PDF il riepilogo dell'ultima elaborazione"));
    ButtonRiepilogo->setEnabled(false);
    ButtonCodiciInUso->setToolTip(
        QStringLiteral("Quali codici IVA usano articoli, listini, clienti e dati di "
                       "fatturazione, e quanti record ciascuno"));

    connect(ButtonAnteprima, &QPushButton::clicked, this, [this] { PreviewClick(); });
    connect(ButtonCronologia, &QPushButton::clicked, this, [this] { HistoryClick(); });
    connect(ButtonRiepilogo, &QPushButton::clicked, this, [this] { PrintSummaryClick(); });
    connect(ButtonCodiciInUso, &QPushButton::clicked, this, [this] { CodesInUseClick(); });
    placeToolButtons();
}

void TVMainMenu::placeToolButtons()
{
    for (QPushButton* button : {ButtonAnteprima, ButtonCronologia, ButtonRiepilogo, ButtonCodiciInUso})
        if (button)
            button->move(button->x(), height() - (ClientHeight - ToolTop));
}

QString TVMainMenu::dataFolder() const
{
    return resolveAlias(QStringLiteral("Vusk"));
}

void TVMainMenu::noteLastRun(const RunOutcome& outcome)
{
    // The "Riepilogo" lines the run set now stand for its journal.
    for (std::size_t i = 0; i < m_summaryRuns.size(); ++i)
        if (std::exchange(m_summaryRuns[i].setByRun, false))
            m_summaryRuns[i] = {outcome.dataFolder, outcome.journalId, false};
    forgetUndoneSummaries();
    if (outcome.journalId.isEmpty())
        return;
    m_lastRunFolder = outcome.dataFolder;
    m_lastRunJournal = outcome.journalId; // the button follows once the window is unlocked
}

void TVMainMenu::forgetUndoneSummaries()
{
    // A run undone (or put back from its journal) is no longer done: its "Riepilogo" lines go back
    // to what the window shows before any run.
    const std::array<QLabel*, 3> labels{Label9, Label10, Label11};
    for (std::size_t i = 0; i < m_summaryRuns.size(); ++i) {
        SummaryRun& run = m_summaryRuns[i];
        if (run.journalId.isEmpty())
            continue;
        std::optional<JournalSummary> journal;
        try {
            journal = journalById(run.folder, run.journalId);
        } catch (const Error&) {
            continue; // the journal cannot be read now: the line stays as it is
        }
        if (!journal || (journal->state != JournalSummary::State::Undone &&
                         journal->state != JournalSummary::State::RolledBack))
            continue;
        labels[i]->setText(QStringLiteral("0/0"));
        placeRightAligned(labels[i]);
        run = {};
    }
}

void TVMainMenu::whileBusy(const QString& status, const std::function<void()>& work)
{
    const QString statusBefore = Label4->text();
    const int maximum = Barrazza->maximum();
    const int value = Barrazza->value();
    const int progressMaximum = m_progressMaximum;
    const int progressPosition = m_progressPosition;
    setStatusLine(status);
    Barrazza->setRange(0, 0); // busy: no count to show, until the work tells how far it is
    m_sinceEventsProcessed.invalidate();
    const auto restore = [&] {
        m_progressMaximum = progressMaximum;
        m_progressPosition = progressPosition;
        Barrazza->setRange(0, maximum);
        Barrazza->setValue(value);
        setStatusLine(statusBefore);
    };
    try {
        // Work that says how far it is (an undo, a recovery) fills the bar as a run does.
        constexpr int BarSteps = 1000;
        const ProgressHook barFills([this](std::int64_t done, std::int64_t total) {
            if (m_progressMaximum != BarSteps)
                setProgressMaximum(BarSteps);
            setProgressPosition(static_cast<int>(done * BarSteps / total));
        });
        const YieldHook windowAnswers([this] { pumpEvents(); });
        QCoreApplication::processEvents();
        work();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void TVMainMenu::PreviewClick()
{
    if (m_previewing) {
        m_previewStopRequested = true;
        return;
    }
    if (m_runInProgress)
        return;
    guarded([this] {
        if (!m_dataModule)
            return;
        const QString folder = dataFolder();
        // A preview writes nothing, not even the recovery of an interrupted run.
        if (const FolderState state = settleFolder(folder, Entry::Preview); !state.ready()) {
            m_prompter->showRefusal(this, state.refusal);
            return;
        }
        const std::variant<RunOptions, RunRefusal> checked = checkRunRequest(readRunRequest(*this));
        if (const RunRefusal* refusal = std::get_if<RunRefusal>(&checked)) {
            m_prompter->showRefusal(this, refusal->text);
            return;
        }
        const RunOptions& options = std::get<RunOptions>(checked);

        auto rows = std::make_shared<ChangeRows>();
        RunOutcome outcome;
        RunMode mode;
        mode.preview = true;
        mode.changes = rows->observer();
        {
            // However the preview ends, the status line and the bar go back to what they showed
            // before it: a preview is no run. Put back once the lock has let the window go.
            struct PutBack {
                TVMainMenu& window;
                StatusLook look;
                ~PutBack() { window.restoreStatusLook(look); }
            } putBack{*this, statusLook()};
            RunLock lock(*this);
            // The button stays usable, to stop the preview.
            m_previewing = true;
            m_previewStopRequested = false;
            ButtonAnteprima->setText(QStringLiteral("&Interrompi"));
            ButtonAnteprima->setEnabled(true);
            const auto done = [this] {
                m_previewing = false;
                ButtonAnteprima->setText(QStringLiteral("&Anteprima…"));
            };
            PreviewProgress progress(*this);
            RunEnding ending = runThrough(*m_dataModule, progress, options, mode);
            done();
            if (ending.kind == RunEnding::Kind::Interrupted)
                return; // stopped by the user: nothing to show
            if (ending.kind == RunEnding::Kind::StoppedByError)
                throw StoreError(ending.text);
            outcome = std::move(ending.outcome);
        }

        // Every ticked section's table is counted, also when nothing in it would change, with
        // the records the section would handle: the count the run's "Riepilogo" will show.
        ChangesDialog::TableCounts counts;
        std::map<QString, std::int64_t> tables = rows->recordsPerTable();
        for (const SectionInfo& section : RunSections) {
            if (!(options.*section.ticked))
                continue;
            const QString table = (m_dataModule->*section.mainTable)->TableName();
            tables.try_emplace(table, 0);
            if (const auto handled = outcome.handled.find(section.keyText());
                handled != outcome.handled.end())
                counts.handled[table] = handled->second;
        }
        // The totals as the preview saw the tables; only a table it did not walk is read for it.
        std::map<QString, std::int64_t> unread;
        for (const auto& [name, changed] : tables) {
            const auto seen = std::find_if(
                outcome.tableRecords.begin(), outcome.tableRecords.end(),
                [&](const auto& table) { return table.first.compare(name, Qt::CaseInsensitive) == 0; });
            if (seen != outcome.tableRecords.end())
                counts.totals[name] = seen->second;
            else
                unread[name] = changed;
        }
        if (!unread.empty())
            counts.totals.merge(tableTotals(*m_dataModule, unread));
        ChangesDialog dialog(ChangesDialog::Kind::Preview, QStringLiteral("Anteprima dell'elaborazione"),
                             rows, counts, folder, *m_prompter, this);
        dialog.showListOutcomes(listOutcomeLines(outcome.lists));
        dialog.showRecordNotes(outcome.exceptions, outcome.skipped);
        m_prompter->runModal(dialog);
        if (dialog.runRequested())
            QMetaObject::invokeMethod(
                this, [this] { Button1Click(); }, Qt::QueuedConnection);
    });
}

void TVMainMenu::HistoryClick()
{
    if (m_runInProgress)
        return;
    guarded([this] {
        if (!m_dataModule)
            return;
        HistoryDialog dialog(
            dataFolder(), *m_dataModule, *m_prompter,
            [this](const QString& status, const std::function<void()>& work) { whileBusy(status, work); },
            this);
        connect(&dialog, &HistoryDialog::runUndone, this, [this] { forgetUndoneSummaries(); });
        m_prompter->runModal(dialog);
    });
}

void TVMainMenu::PrintSummaryClick()
{
    if (m_runInProgress || m_lastRunJournal.isEmpty())
        return;
    guarded([this] {
        if (!m_dataModule)
            return;
        // Taken outside whileBusy, which processes events: the lock covers the whole time in which
        // clicks can arrive during printing.
        RunLock lock(*this);
        whileBusy(QStringLiteral("Stampa del riepilogo in corso…"), [this] {
            printRunSummary(this, *m_prompter, *m_dataModule, m_lastRunFolder, m_lastRunJournal);
        });
    });
}

} // namespace sostavo

// The main window as the run's view, and the lock that keeps the window still while a run is
// in progress.
#include "ui/VMain.h"

#include "data/Alias.h"
#include "data/Errors.h"
#include "run/ArticleListScan.h"
#include "run/KeptRuns.h"
#include "run/RunControl.h"
#include "run/RunDoor.h"
#include "ui/ErrorBox.h"
#include "ui/Prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

namespace sostavo
{

namespace
{

// Events are let through at most this often while a run walks its tables: often enough for the
// progress bar to move smoothly and the window to answer, rarely enough to cost nothing per record.
constexpr qint64 EventIntervalMs = 16;
// How many records go by between two looks at the clock.
constexpr int RecordsBetweenClockReads = 256;

} // namespace

namespace
{

// The codes of a group the status line's tooltip names, at most; the rest are counted.
constexpr int ListedCodesShown = 30;
// The records left as they were that it names, at most.
constexpr std::size_t SkippedShown = 40;

} // namespace

void TVMainMenu::Button1Click()
{
    if (m_runInProgress)
        return;
    guarded([this] {
        if (!m_dataModule)
            return;
        // The folder's state first: an interrupted run recovered (with the bar, as at the start),
        // said in a box of its own.
        FolderState folder;
        if (const QString path = dataFolder(); !unfinishedWorkRefusal(path).isEmpty()) {
            RunLock lock(*this);
            whileBusy(recoveryStatusText(), [&] { folder = settleFolder(path, Entry::Run); });
        }
        for (const QString& message : folder.recovered)
            m_prompter->showInformation(this, message);
        if (!folder.ready())
            throw StoreError(folder.refusal);
        RunEnding ending;
        {
            RunLock lock(*this);
            ending = runFromView(*m_dataModule, *this);
            // Before the lock goes: the window unlocks with the run's journal known.
            const bool stopped =
                ending.kind == RunEnding::Kind::Interrupted || ending.kind == RunEnding::Kind::StoppedByError;
            if (stopped)
                ending.outcome.lists.clear();
            if (stopped || ending.kind == RunEnding::Kind::Completed)
                noteLastRun(ending.outcome);
        }
        switch (ending.kind) {
        case RunEnding::Kind::Declined:
            return;
        case RunEnding::Kind::Refused:
            m_prompter->showRefusal(this, ending.text);
            return;
        case RunEnding::Kind::Completed:
            break;
        case RunEnding::Kind::Interrupted:
        case RunEnding::Kind::StoppedByError:
            // The error box first, as for any error; then the way back.
            m_prompter->showError(this, errorBoxText(ending.text));
            if (ending.leftChanges())
                offerRestore(ending.outcome);
            break;
        }
        showEndNotes(endNotes(ending.outcome, ListedCodesShown, SkippedShown));
    });
}

void TVMainMenu::showEndNotes(const EndNotes& notes)
{
    // In the status line the run left empty (no box marks the end of a run), the details in its
    // tooltip. The "Riepilogo" box counts records only.
    Label4->setToolTip(QString());
    if (notes.summary.isEmpty())
        return;
    setStatusLine(Label4->fontMetrics().elidedText(notes.summary, Qt::ElideRight, width() - 2 * Label4->x()));
    Label4->setToolTip(notes.summary + QStringLiteral("\n\n") + notes.details.join(u'\n'));
}

void TVMainMenu::offerRestore(const RunOutcome& outcome)
{
    if (!m_prompter->askYesNo(this, restoreQuestion())) {
        m_prompter->showInformation(this, changesKeptText(outcome.dataFolder));
        return;
    }
    UndoResult result;
    {
        RunLock lock(*this);
        whileBusy(QStringLiteral("Annullamento dell'elaborazione in corso…"),
                  [&] { result = undoRunById(outcome.dataFolder, outcome.journalId); });
    }
    forgetUndoneSummaries();
    m_prompter->showInformation(this, result.messages.join(u'\n'));
}

void TVMainMenu::recoverInterruptedRuns()
{
    guarded([this] {
        QString folder;
        try {
            folder = resolveAlias(QStringLiteral("Vusk"));
        } catch (const StoreError&) {
            return; // the window says what is wrong with the alias when it first needs a table
        }
        // Nothing to recover: the window shows nothing of it.
        if (unfinishedWorkRefusal(folder).isEmpty())
            return;
        QStringList messages;
        {
            RunLock lock(*this);
            whileBusy(recoveryStatusText(), [&] { messages = recoverFolder(folder); });
        }
        for (const QString& message : messages)
            m_prompter->showInformation(this, message);
    });
}

void TVMainMenu::lockForRun()
{
    m_runInProgress = true;
    m_radioButton1WasEnabled = RadioButton1->isEnabled();
    QWidget* focus = QApplication::focusWidget();
    m_focusBeforeRun = (focus && isAncestorOf(focus)) ? focus : nullptr;
    m_lockedControls.clear();
    for (QWidget* control : std::initializer_list<QWidget*>{
             Button1,         Button2,        Button3,  Button4,         CodIVA1,          CodIVA2,
             Chkmgart,        Chkmglis,       Chkcgana, ChkIvatomgart,   ChkIvatomglis,    RadioButton1,
             RadioButton2,    RadioButton3,   Edit1,    ButtonAnteprima, ButtonCronologia, ButtonRiepilogo,
             ButtonPiuCodici, ButtonCartella, Label12,  Label13,         Label14}) {
        m_lockedControls.push_back({control, !control->testAttribute(Qt::WA_Disabled)});
        control->setEnabled(false);
    }
    m_lockedControls.push_back({ChkIvatoVuoto, !ChkIvatoVuoto->testAttribute(Qt::WA_Disabled)});
    ChkIvatoVuoto->setEnabled(false);
    // "Codici in uso…" reads the tables the run writes.
    m_lockedControls.push_back({ButtonCodiciInUso, !ButtonCodiciInUso->testAttribute(Qt::WA_Disabled)});
    ButtonCodiciInUso->setEnabled(false);
    m_sinceEventsProcessed.invalidate();
}

void TVMainMenu::unlockAfterRun()
{
    for (const LockedControl& locked : m_lockedControls) {
        if (locked.control)
            locked.control->setEnabled(locked.wasEnabled);
    }
    m_lockedControls.clear();
    m_runInProgress = false;
    ButtonRiepilogo->setEnabled(!m_lastRunJournal.isEmpty());
    showProgress(); // where the run stopped, to the record, also when it failed
    if (m_focusBeforeRun && m_focusBeforeRun->isEnabled())
        m_focusBeforeRun->setFocus();
    m_focusBeforeRun = nullptr;
}

QString TVMainMenu::text(TextBox box) const
{
    switch (box) {
    case TextBox::CodIVA1:
        return CodIVA1->text();
    case TextBox::CodIVA2:
        return CodIVA2->text();
    case TextBox::DesCodIVA1:
        return DesCodIVA1->text();
    case TextBox::DesCodIVA2:
        return DesCodIVA2->text();
    case TextBox::Edit1:
        return Edit1->text();
    }
    return {};
}

bool TVMainMenu::isTicked(Tick tick) const
{
    switch (tick) {
    case Tick::Chkmgart:
        return Chkmgart->isChecked();
    case Tick::Chkmglis:
        return Chkmglis->isChecked();
    case Tick::Chkcgana:
        return Chkcgana->isChecked();
    case Tick::ChkIvatomgart:
        return ChkIvatomgart->isChecked();
    case Tick::ChkIvatomglis:
        return ChkIvatomglis->isChecked();
    case Tick::RadioButton1:
        return RadioButton1->isChecked();
    case Tick::RadioButton2:
        return RadioButton2->isChecked();
    case Tick::RadioButton3:
        return RadioButton3->isChecked();
    case Tick::ChkIvatoVuoto:
        return ChkIvatoVuoto->isChecked();
    }
    return false;
}

bool TVMainMenu::isRadioButton1Enabled() const
{
    // The run's lock disables it for a while; the run asks about the option rules' state.
    return m_runInProgress ? m_radioButton1WasEnabled : RadioButton1->isEnabled();
}

bool TVMainMenu::askConfirmation(const QString& text)
{
    return m_prompter->askConfirmation(this, text);
}

void TVMainMenu::showRefusal(const QString& text)
{
    m_prompter->showRefusal(this, text);
}

void TVMainMenu::showProgress()
{
    // A range of 0..0 would make the bar a busy indicator; an empty maximum shows an empty bar.
    const int widgetMaximum = std::max(m_progressMaximum, 1);
    if (Barrazza->maximum() != widgetMaximum)
        Barrazza->setRange(0, widgetMaximum);
    Barrazza->setValue(m_progressPosition);
}

void TVMainMenu::setProgressPosition(int position)
{
    m_progressPosition = std::clamp(position, 0, m_progressMaximum);
    showProgress();
}

void TVMainMenu::setProgressMaximum(int maximum)
{
    m_progressMaximum = std::max(maximum, 0);
    m_progressPosition = std::min(m_progressPosition, m_progressMaximum);
    showProgress();
}

void TVMainMenu::setProgressVisible(bool visible)
{
    Barrazza->setVisible(visible);
}

void TVMainMenu::stepProgress()
{
    m_progressPosition = m_progressPosition < m_progressMaximum ? m_progressPosition + 1 : 0;
    // During a run the bar catches up when the window gets its turn, once per screen frame: the
    // bar's own bookkeeping on each of a million records would cost more than the records.
    if (!m_runInProgress)
        showProgress();
}

void TVMainMenu::setStatusText(const QString& text)
{
    setStatusLine(text);
}

void TVMainMenu::setSummaryText(Summary label, const QString& text)
{
    QLabel* summary = label == Summary::Label9 ? Label9 : label == Summary::Label10 ? Label10 : Label11;
    summary->setText(text);
    if (m_runInProgress)
        m_summaryRuns[summary == Label9 ? 0 : summary == Label10 ? 1 : 2] = {{}, {}, true};
    placeRightAligned(summary);
}

void TVMainMenu::repaint()
{
    QWidget::repaint();
}

void TVMainMenu::pumpEvents()
{
    if (m_sinceEventsProcessed.isValid() && m_sinceEventsProcessed.elapsed() < EventIntervalMs)
        return;
    if (m_runInProgress)
        showProgress();
    QCoreApplication::processEvents();
    m_sinceEventsProcessed.start();
}

void TVMainMenu::processEvents()
{
    // Called on every record: the clock is asked only every so many records (a record takes well
    // under a microsecond), the window's turn then comes as pumpEvents decides.
    if (++m_recordsSinceClock >= RecordsBetweenClockReads || !m_sinceEventsProcessed.isValid()) {
        m_recordsSinceClock = 0;
        pumpEvents();
    }
    if (m_previewing && m_previewStopRequested)
        throw RunInterrupted(QStringLiteral("Anteprima interrotta."));
}

} // namespace sostavo

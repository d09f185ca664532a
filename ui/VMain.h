#pragma once
// The main window: the two VAT code boxes with their descriptions, the tables to change, the
// price options, "Elabora" and the run's progress. It is also the run's view.
#include "run/RunDoor.h"
#include "run/RunTransaction.h"
#include "run/RunView.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace sostavo
{

class Prompter;
class TDMTutto;
class TFrmCercaIVA;
class WindowPasswords;

class TVMainMenu : public QWidget, public RunView
{
    Q_OBJECT
  public:
    explicit TVMainMenu(QWidget* parent = nullptr);
    ~TVMainMenu() override;

    // Wired by start-up once the search dialog and the data module exist. The data module gets the
    // window's passwords: a protected table is opened with a password the user gave before, or
    // with one asked then (PasswordDialog.h).
    void setSearchDialog(TFrmCercaIVA* dialog);
    void setDataModule(TDMTutto* dataModule);

    // The boxes the window shows (message boxes by default); the search dialog shares it.
    void setPrompter(std::unique_ptr<Prompter> prompter);
    // Rolls back a run that a crash or a power cut interrupted on the folder of the alias, and
    // tells the user so. Called at start-up, before the window shows.
    void recoverInterruptedRuns();
    Prompter& prompter() const { return *m_prompter; }

    bool isRunInProgress() const { return m_runInProgress; }

    // RunView
    QString text(TextBox box) const override;
    bool isTicked(Tick tick) const override;
    bool isRadioButton1Enabled() const override;
    std::vector<DescribedMove> moreMoves() const override;
    std::optional<ArticleList> codeBoxesArticles() const override { return m_codeBoxesArticles; }
    // The moves after the one of the code boxes and the list the code boxes' move is limited to,
    // as "Più codici…" sets them.
    void setMoreMoves(std::vector<Move> moves, std::optional<ArticleList> codeBoxesArticles);
    const std::vector<Move>& extraMoves() const { return m_moreMoves; }
    // The moves after the code boxes' one; the code boxes' list stays.
    void setMorePairs(std::vector<Move> moves);
    bool askConfirmation(const QString& text) override;
    void showRefusal(const QString& text) override;
    void setProgressPosition(int position) override;
    void setProgressMaximum(int maximum) override;
    void setProgressVisible(bool visible) override;
    void stepProgress() override;
    void setStatusText(const QString& text) override;
    void setSummaryText(Summary label, const QString& text) override;
    void repaint() override;
    // The run's turn; during a preview, where the user asked to stop it, stops it (RunInterrupted).
    void processEvents() override;
    void letWindowAnswer() override { pumpEvents(); }

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    class RunLock;

    void pumpEvents();
    void createToolButtons();
    void placeToolButtons();
    // Long work outside a run (reading a journal, an undo): the status line says what, the bar
    // shows it is busy, and the window answers meanwhile.
    void whileBusy(const QString& status, const std::function<void()>& work);
    QString dataFolder() const;
    // Keeps the run's journal beside the "Riepilogo" lines it set, for its summary and its undo.
    void noteLastRun(const RunOutcome& outcome);
    // Puts back to "0/0" the "Riepilogo" lines of a run undone since.
    void forgetUndoneSummaries();
    // The status line and the progress bar, as a preview finds and leaves them.
    struct StatusLook {
        QString status;
        QString statusToolTip;
        bool barVisible = true;
        int progressPosition = 0;
        int progressMaximum = 0;
    };
    StatusLook statusLook() const;
    void restoreStatusLook(const StatusLook& look);
    void PreviewClick();
    void HistoryClick();
    void PrintSummaryClick();
    void CodesInUseClick();
    void createPairsControls();
    void showMorePairs();
    void PiuCodiciClick();
    void createFolderButton();
    void TablesFolderClick();

    void createControls();
    void placeBottomControls();
    void placeRightAligned(QLabel* label);
    void setStatusLine(const QString& text);
    void showProgress();
    void guarded(const std::function<void()>& handler);
    void lockForRun();
    void unlockAfterRun();
    void offerRestore(const RunOutcome& outcome);
    void showEndNotes(const EndNotes& notes);
    QString bannerText() const;
    void lookUpDescription(const QLineEdit* code, QLineEdit* description);

    // Event handlers.
    void FormShow();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void CodIVA1Change();
    void CodIVA2Change();
    void ChkmgartClick();
    void ChkmglisClick();
    void ChkIvatomgartClick();
    void RadioButton3Toggled();
    void DataTabgeneraleChange();

    // Controls, named as the user interface names them (each widget's objectName too).
    QLabel* DBText1 = nullptr;
    QFrame* Bevel1 = nullptr;
    QFrame* Bevel2 = nullptr;
    QFrame* Bevel3 = nullptr;
    QFrame* Bevel4 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label12 = nullptr;
    QLabel* Label13 = nullptr;
    QLabel* Label14 = nullptr;
    QLabel* Label15 = nullptr;
    QLabel* Label16 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QLineEdit* CodIVA1 = nullptr;
    QLineEdit* CodIVA2 = nullptr;
    QLineEdit* DesCodIVA1 = nullptr;
    QLineEdit* DesCodIVA2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QCheckBox* Chkmgart = nullptr;
    QCheckBox* Chkmglis = nullptr;
    QCheckBox* Chkcgana = nullptr;
    QCheckBox* ChkIvatomgart = nullptr;
    QCheckBox* ChkIvatomglis = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    // With RadioButton3: leave the records without a VAT-inclusive price as they are, and list them.
    QCheckBox* ChkIvatoVuoto = nullptr;
    QButtonGroup* m_modeGroup = nullptr;
    QProgressBar* Barrazza = nullptr;
    // Beside "Elabora": the preview, the history and the summary of the last run.
    QPushButton* ButtonAnteprima = nullptr;
    QPushButton* ButtonCronologia = nullptr;
    QPushButton* ButtonRiepilogo = nullptr;
    QPushButton* ButtonCodiciInUso = nullptr; // the codes the books use, to choose the old one
    // "Più codici…" and the moves it holds, named beside it.
    QPushButton* ButtonPiuCodici = nullptr;
    QLabel* LabelPiuCodici = nullptr;
    // "Cartella delle tabelle…": another folder for the alias, checked as on the first start.
    QPushButton* ButtonCartella = nullptr;
    std::vector<Move> m_moreMoves;
    std::optional<ArticleList> m_codeBoxesArticles;
    bool m_previewing = false;
    bool m_previewStopRequested = false;
    QString m_lastRunFolder;
    QString m_lastRunJournal; // the journal of the last run made from this window, for its summary
    // For each "Riepilogo" line (Label9, Label10, Label11), the run whose count it shows: set by
    // the run in progress, then known by its journal.
    struct SummaryRun {
        QString folder;
        QString journalId;
        bool setByRun = false;
    };
    std::array<SummaryRun, 3> m_summaryRuns;

    std::unique_ptr<Prompter> m_prompter;
    QPointer<TFrmCercaIVA> m_searchDialog;
    TDMTutto* m_dataModule = nullptr;
    std::shared_ptr<WindowPasswords> m_passwords;
    bool m_shownBefore = false;

    // The progress bar as the run sees it: a position that starts again from empty past the
    // maximum. The widget shows it; a maximum of 0 shows an empty bar.
    int m_progressPosition = 0;
    int m_progressMaximum = 100;

    // While a run is in progress the controls that start or change anything are disabled; each
    // one's own enabled state is kept here and put back afterwards.
    struct LockedControl {
        QPointer<QWidget> control;
        bool wasEnabled = false;
    };
    bool m_runInProgress = false;
    std::vector<LockedControl> m_lockedControls;
    bool m_radioButton1WasEnabled = false;
    QPointer<QWidget> m_focusBeforeRun;
    QElapsedTimer m_sinceEventsProcessed;
    int m_recordsSinceClock = 0; // records since the clock was last asked (processEvents)
};

// Locks the window for the life of a run, whatever way the run ends.
class TVMainMenu::RunLock
{
  public:
    explicit RunLock(TVMainMenu& window) : m_window(window) { m_window.lockForRun(); }
    ~RunLock() { m_window.unlockAfterRun(); }
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

  private:
    TVMainMenu& m_window;
};

} // namespace sostavo

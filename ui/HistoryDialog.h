#pragma once
// "Cronologia": the runs kept for the tables' folder, with their changes, their printed summary,
// and the undo of the newest run that can be undone.
#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace sostavo
{

class Prompter;
class TDMTutto;

class HistoryDialog : public QDialog
{
    Q_OBJECT
  public:
    // Runs long work (reading a journal, an undo) with the window's status line and progress bar
    // showing status, and the window answering meanwhile.
    using BusyRunner = std::function<void(const QString& status, const std::function<void()>& work)>;

    HistoryDialog(const QString& dataFolder, TDMTutto& dm, Prompter& prompter, BusyRunner busy,
                  QWidget* parent = nullptr);

    // Reads the kept runs again.
    void refresh();

  signals:
    // An undo was made: some run of the folder is undone now.
    void runUndone();

  private:
    QString selectedId() const;
    bool selectedIsRun() const;
    void updateButtons();
    void showChanges();
    void printSummary();
    void undoNewest();
    void setWorking(bool working);

    QString m_folder;
    TDMTutto& m_dm;
    Prompter& m_prompter;
    BusyRunner m_busy;
    QTableWidget* m_runs = nullptr;
    QLabel* m_detail = nullptr;
    QLabel* m_empty = nullptr;
    QPushButton* m_changes = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_undo = nullptr;
    QPushButton* m_close = nullptr;
    bool m_working = false;
};

} // namespace sostavo

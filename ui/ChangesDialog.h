#pragma once
// The changes of a run in a dialog: the records per table, then every changed field in a table
// view that sorts by any column and filters on a text, and "Esporta…" to save the list as the
// command line's TSV or as a CSV for an Italian spreadsheet. As a preview it also offers "Esegui",
// which closes it asking for the real run.
#include "run/RecordLoop.h"
#include "ui/ChangeRows.h"

#include <QDialog>

#include <map>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTableWidget;
class QTimer;

namespace sostavo
{

class ChangeTableModel;
class Prompter;

class ChangesDialog : public QDialog
{
    Q_OBJECT
  public:
    enum class Kind { Preview, KeptRun };
    // What the counts beside the changes say of each table file, besides the records changed (the
    // rows' own): the records its section handled (a section's main table: the count of the
    // window's "Riepilogo") and the records in the table now. A table left out of a map shows no
    // number there.
    struct TableCounts {
        std::map<QString, std::int64_t> handled;
        std::map<QString, std::int64_t> totals;
    };
    ChangesDialog(Kind kind, const QString& title, std::shared_ptr<const ChangeRows> rows,
                  const TableCounts& counts, const QString& dataFolder, Prompter& prompter,
                  QWidget* parent = nullptr);
    ~ChangesDialog() override;

    // What the lists of the run's limited moves find, shown below the counts; nothing when empty.
    void showListOutcomes(const QStringList& lines);

    // The records that would stop the run, each with where and why, and those it would leave as
    // they are by the user's choice, in a list below the counts; nothing when both are empty.
    // While any record would stop the run, "Esegui" is refused: the list says what to put right.
    void showRecordNotes(const std::vector<RecordNote>& exceptions, const std::vector<RecordNote>& skipped);

    // True once "Esegui" closed the dialog.
    bool runRequested() const { return m_runRequested; }

    ChangeTableModel& model() const { return *m_model; }

  private:
    void exportList();
    void showCount();
    void showTableCounts(const TableCounts& counts);
    void sizeColumns();

    Kind m_kind;
    std::shared_ptr<const ChangeRows> m_rows;
    QString m_dataFolder;
    Prompter& m_prompter;
    ChangeTableModel* m_model = nullptr;
    QTableWidget* m_counts = nullptr;
    QPlainTextEdit* m_lists = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QPushButton* m_run = nullptr;
    QLineEdit* m_filter = nullptr;
    QLabel* m_status = nullptr;
    QTableView* m_view = nullptr;
    QTimer* m_filterDelay = nullptr;
    bool m_runRequested = false;
};

} // namespace sostavo

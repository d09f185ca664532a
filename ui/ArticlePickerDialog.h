#pragma once
// "Scegli articoli…": the articles holding a move's old code, with their prices and description,
// to tick the ones the move is limited to. A filter narrows the rows shown; the ticks stay on the
// rows hidden by it.
#include "run/ArticlesOfCode.h"
#include "run/Move.h"

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QTableView;

namespace sostavo
{

class ArticleFilterModel;
class ArticleTickModel;
class Prompter;

// The source of a list ticked in the picker.

class ArticlePickerDialog : public QDialog
{
    Q_OBJECT
  public:
    // current: the move's list as it is; its codes among the articles start ticked.
    ArticlePickerDialog(const QString& vatCode, const ArticlesOfCode& articles,
                        const std::optional<ArticleList>& current, Prompter& prompter,
                        QWidget* parent = nullptr);

    // The ticked articles, in the order of the table.
    ArticleList chosen() const;

    // OK with no article ticked is refused, and the dialog stays.
    void accept() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void tickShown(bool ticked);
    void showCount();

    Prompter& m_prompter;
    ArticleTickModel* m_model = nullptr;
    ArticleFilterModel* m_shown = nullptr;
    QLineEdit* m_filter = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_count = nullptr;
};

} // namespace sostavo

#pragma once
// "Più codici…": the pairs of codes a run replaces after the one of the main window's code
// boxes. Each code has the description lookup and the search of the main code boxes; the run
// checks the whole set when it starts.
#include "run/Move.h"

#include <QDialog>
#include <functional>
#include <vector>

class QPushButton;
class QTableWidget;

namespace sostavo
{

class MorePairsDialog : public QDialog
{
    Q_OBJECT
  public:
    // The description of a code as the main code boxes show it; empty for a code the VAT table
    // does not have.
    using Describe = std::function<QString(const QString& code)>;
    // The search dialog: the code picked, empty when none was.
    using Search = std::function<QString()>;

    enum Column { OldCode, OldDescription, NewCode, NewDescription };

    MorePairsDialog(const std::vector<Move>& pairs, Describe describe, Search search,
                    QWidget* parent = nullptr);

    // The pairs as the table holds them when OK is pressed, rows with no code left out.
    std::vector<Move> pairs() const;

  private:
    void addRow(const Move& pair);
    void describeRow(int row);
    void searchClick();
    void removeClick();

    QTableWidget* m_table = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_search = nullptr;
    Describe m_describe;
    Search m_searchCode;
    bool m_filling = false;
};

} // namespace sostavo

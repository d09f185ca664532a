#pragma once
// "Più codici…": the moves of a run. The first row is the move of the main window's code boxes,
// whose codes are changed there; the others are the moves made after it in the same run. Each code
// has the description lookup and the search of the main code boxes, and each move reaches every
// article holding its old code or only those of a list (a file, or articles ticked by hand). The
// run checks the whole set when it starts.
#include "run/Move.h"

#include <QDialog>
#include <functional>
#include <optional>
#include <vector>

class QPushButton;
class QTableWidget;

namespace sostavo
{

class Prompter;

class MorePairsDialog : public QDialog
{
    Q_OBJECT
  public:
    // The description of a code as the main code boxes show it; empty for a code the VAT table
    // does not have.
    using Describe = std::function<QString(const QString& code)>;
    // The search dialog: the code picked, empty when none was.
    using Search = std::function<QString()>;
    // The picker over the articles holding code, shown over parent, starting from the move's list
    // as it is: the list ticked, none when the user cancelled.
    using PickArticles = std::function<std::optional<ArticleList>(QWidget* parent, const QString& code,
                                                                  const std::optional<ArticleList>& current)>;

    enum Column { OldCode, OldDescription, NewCode, NewDescription, Articles };
    static constexpr int CodeBoxesRow = 0;

    // codeBoxes: the codes as the main window's boxes hold them, with their move's list.
    MorePairsDialog(const Move& codeBoxes, const std::vector<Move>& moves, Describe describe, Search search,
                    PickArticles pickArticles, Prompter& prompter, QWidget* parent = nullptr);

    // The moves after the code boxes' one as the table holds them when OK is pressed, rows with no
    // code left out.
    std::vector<Move> moves() const;
    // The list the code boxes' move is limited to; none: every article.
    std::optional<ArticleList> codeBoxesArticles() const { return m_scopes.front(); }

    // What a move reaches, as the table's column says it: "tutti", "a.csv, 12 articoli".
    static QString scopeText(const std::optional<ArticleList>& articles);
    // "12 articoli", "1 articolo".
    static QString articleCount(qsizetype count);

  private:
    void fitToRows();
    void addRow(const Move& move);
    void describeRow(int row);
    void setScope(int row, std::optional<ArticleList> articles);
    // The row the buttons act on: the current one, else the code boxes' one.
    int actedRow() const;
    void searchClick();
    void removeClick();
    void importClick();
    void pickClick();

    QTableWidget* m_table = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_search = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_pick = nullptr;
    QPushButton* m_all = nullptr;
    Describe m_describe;
    Search m_searchCode;
    PickArticles m_pickArticles;
    Prompter& m_prompter;
    std::vector<std::optional<ArticleList>> m_scopes; // by row
    bool m_filling = false;
};

} // namespace sostavo

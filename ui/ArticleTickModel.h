#pragma once
// The articles of the picker as a table with a tick box per article, and the filter over them.
// Made for a hundred thousand articles: every text is made once, the filter and the sort work on
// the rows directly, and ticking the rows shown is one change for the views.
#include "run/ArticlesOfCode.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <vector>

namespace sostavo
{

class ArticleTickModel : public QAbstractTableModel
{
    Q_OBJECT
  public:
    enum class Column { Code, Description, NetPrice, GrossPrice };

    // Without descriptions (the table has none) that column is left out.
    explicit ArticleTickModel(const ArticlesOfCode& articles, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The tick box is the first column's CheckStateRole.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    Column columnKind(int column) const { return m_columns[static_cast<std::size_t>(column)]; }
    int ticked() const { return m_tickedCount; }
    bool isTicked(int row) const { return m_ticked[static_cast<std::size_t>(row)] != 0; }
    const QString& code(int row) const { return m_rows[static_cast<std::size_t>(row)].code; }
    // Ticks or unticks the rows, told to the views as one change.
    void setTicked(const std::vector<int>& rows, bool ticked);
    // The ticked codes, in the order of the rows.
    QStringList tickedCodes() const;

    // Whether one of the row's shown texts holds needle, in any case.
    bool matches(int row, const QString& needle) const;
    // The order of the column: codes and descriptions as texts, prices by value, blank first.
    bool lessThan(int left, int right, int column) const;

  signals:
    void tickedChanged();

  private:
    struct Row {
        QString code;
        QString description;
        QString net;
        QString gross;
        double netValue;
        double grossValue;
    };
    const QString& text(const Row& row, Column column) const;

    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
    std::vector<char> m_ticked;
    int m_tickedCount = 0;
};

// Shows the rows of an ArticleTickModel whose texts hold the filter; sorts them as the model does.
class ArticleFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setNeedle(const QString& needle);
    bool filtering() const { return !m_needle.isEmpty(); }
    // The rows of the source model shown now.
    std::vector<int> shownRows() const;

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

  private:
    const ArticleTickModel& articles() const;
    QString m_needle;
};

} // namespace sostavo

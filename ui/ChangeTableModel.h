#pragma once
// The change list in a table view: Tabella, Chiave, Campo, Valore precedente, Valore nuovo. Rows
// are handed to the view a block at a time as it scrolls (fetchMore), and each cell's text is made
// when the view asks for it. Sorting and filtering order row numbers on a thread of their own, so
// that two million rows leave the window answering; the view shows the old order until the new
// one is ready.
#include "ui/ChangeRows.h"

#include <QAbstractTableModel>

#include <memory>
#include <vector>

namespace sostavo
{

class ChangeTableModel : public QAbstractTableModel
{
    Q_OBJECT
  public:
    // rows must stay unchanged while the model lives; a sort still running keeps them alive.
    explicit ChangeTableModel(std::shared_ptr<const ChangeRows> rows, QObject* parent = nullptr);
    ~ChangeTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Shows only the rows with text in any column (letters of any case); empty shows all.
    void setFilterText(const QString& text);

    // Rows that match the filter (those fetched or not).
    std::int64_t matchingRows() const;
    bool isBusy() const { return m_pending > 0; }
    // The row of the change list shown at row of the view.
    std::int64_t sourceRow(int row) const;

    static constexpr int FetchBlock = 2000;

  signals:
    // Sorting or filtering started (true) or its result is shown (false).
    void busyChanged(bool busy);

  private:
    struct Order;
    void recompute();
    void apply(std::shared_ptr<Order> order);

    std::shared_ptr<const ChangeRows> m_keep;
    const ChangeRows& m_rows;
    std::shared_ptr<Order> m_order; // null: every row in the list's order
    int m_fetched = 0;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QString m_filter;
    int m_generation = 0;
    int m_pending = 0;
};

} // namespace sostavo

#pragma once
// Binds a table to data-aware views: tells them that the current record moved or changed.
#include "data/store/TableStore.h"

#include <QObject>

namespace sostavo
{

class TDataSource : public QObject
{
    Q_OBJECT
  public:
    explicit TDataSource(TableStore& table, QObject* parent = nullptr) : QObject(parent), m_table(table)
    {
        m_table.onCursorMoved([this] { emit dataChanged(); });
    }
    TableStore& table() const { return m_table; }

  signals:
    void dataChanged();

  private:
    TableStore& m_table;
};

} // namespace sostavo

#pragma once
// The search grid's rows: a read-only table model over the VAT code table. It keeps a copy of the
// three columns it shows, re-read whenever the table's data source reports a change while the
// model is live (the search dialog is open). Reading the table moves its cursor, so every re-read
// puts the cursor back on the record that was current.
#include "data/store/DataSource.h"
#include "data/values/FieldValue.h"

#include <QAbstractTableModel>
#include <vector>

namespace sostavo
{

class CodIvaModel : public QAbstractTableModel
{
    Q_OBJECT
  public:
    enum Column { Codice, Descrizione, Percentuale, ColumnCount };

    explicit CodIvaModel(TDataSource& source, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Live: every change reported by the data source re-reads the table. Going live re-reads at
    // once and throws the store's error if that fails (the model is then empty).
    void setLive(bool live);
    bool isLive() const { return m_live; }

    // Re-reads the table (empty while it is closed); throws the store's error, leaving the model empty.
    void reload();

    // The row of the table's current record as of the last re-read; -1 when there is none.
    int currentRow() const { return m_currentRow; }

    // Makes the record shown in row the table's current record.
    void moveCursorTo(int row);

    // How every cell shows its value.
    static QString cellText(const FieldValue& value);

  signals:
    // After every re-read; currentRow() tells where the table's cursor is.
    void reloaded();

  private:
    struct Row {
        FieldValue codice;
        FieldValue descrizione;
        FieldValue percentuale;
        const FieldValue& at(int column) const;
    };

    void onDataChanged();
    void readRows();
    void walkTo(int row);

    TableStore& m_table;
    std::vector<Row> m_rows;
    int m_currentRow = -1;
    bool m_live = false;
    bool m_walking = false; // the model's own cursor moves are not changes to follow
};

} // namespace sostavo

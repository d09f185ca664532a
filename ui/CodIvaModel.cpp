/*
 * Serves the VAT code rows to a Qt view from an in-memory copy, so painting a cell does not move
 * the table's cursor. A change report goes through onDataChanged to reload, which wraps readRows
 * in a model reset; readRows steps through the table, then puts the cursor back with walkTo.
 * m_walking is set while the model steps, so change reports caused by its own moves are dropped
 * instead of starting another reload. moveCursorTo goes the other way, from a chosen row to the
 * table.
 */
#include "ui/CodIvaModel.h"

#include <QLocale>
#include <exception>

namespace sostavo
{

namespace
{

const QString CodiceField = QStringLiteral("Codice");
const QString DescrizioneField = QStringLiteral("Descrizione");
const QString PercentualeField = QStringLiteral("Percentuale");

// Sets a flag for the life of a scope, restoring the value it had.
class FlagScope
{
  public:
    explicit FlagScope(bool& flag) : m_flag(flag), m_saved(flag) { m_flag = true; }
    // Runs on an exception as well, so a failed read cannot leave the flag set and the model deaf
    // to later changes.
    ~FlagScope() { m_flag = m_saved; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

  private:
    bool& m_flag;
    bool m_saved;
};

} // namespace

const FieldValue& CodIvaModel::Row::at(int column) const
{
    switch (column) {
    case Codice:
        return codice;
    case Descrizione:
        return descrizione;
    default:
        return percentuale;
    }
}

CodIvaModel::CodIvaModel(TDataSource& source, QObject* parent)
    : QAbstractTableModel(parent), m_table(source.table())
{
    connect(&source, &TDataSource::dataChanged, this, &CodIvaModel::onDataChanged);
}

int CodIvaModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CodIvaModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CodIvaModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() < 0 ||
        index.row() >= static_cast<int>(m_rows.size()) || index.column() < 0 || index.column() >= ColumnCount)
        return {};
    const FieldValue& value = m_rows[static_cast<std::size_t>(index.row())].at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return cellText(value);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            Qt::Alignment((value.isNumber() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant CodIvaModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        switch (section) {
        case Codice:
            return QStringLiteral("Codice");
        case Descrizione:
            return QStringLiteral("Descrizione");
        default:
            return QStringLiteral("%");
        }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            Qt::Alignment((section == Percentuale ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    default:
        return {};
    }
}

QString CodIvaModel::cellText(const FieldValue& value)
{
    QLocale locale = numberLocale();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    switch (value.kind()) {
    case FieldValue::Kind::Null:
        return {};
    case FieldValue::Kind::Text:
        return value.asText();
    case FieldValue::Kind::Integer:
        return locale.toString(static_cast<qlonglong>(value.asInteger()));
    case FieldValue::Kind::Float:
        return locale.toString(value.asFloat(), 'g', 15);
    case FieldValue::Kind::Currency:
        // count() is in units of 1/Scale; converting to double before dividing keeps the fraction.
        return locale.toString(static_cast<double>(value.asCurrency().count()) / Currency::Scale, 'g', 15);
    default:
        // Views ask for this text while painting, so a value that cannot be turned into text gives
        // a blank cell rather than an exception.
        try {
            return value.toText();
        } catch (...) {
            return {};
        }
    }
}

void CodIvaModel::setLive(bool live)
{
    // Set before the read: if reload throws, the model stays live and the next reported change
    // tries again.
    m_live = live;
    if (live)
        reload();
}

void CodIvaModel::reload()
{
    beginResetModel();
    try {
        readRows();
    } catch (...) {
        // beginResetModel needs its endResetModel on the failure path too, or attached views would
        // stay in mid-reset. The rows are emptied first, so the views find a consistent empty
        // model.
        m_rows.clear();
        m_currentRow = -1;
        endResetModel();
        emit reloaded();
        throw;
    }
    endResetModel();
    emit reloaded();
}

void CodIvaModel::readRows()
{
    FlagScope walking(m_walking);
    m_rows.clear();
    m_currentRow = -1;
    if (!m_table.Active())
        return;
    const int count = m_table.RecordCount();
    if (count <= 0)
        return;

    // The table is keyed on Codice, so the current record's code tells which row it is.
    const FieldValue currentCode = m_table.ReadField(CodiceField);
    std::vector<Row> rows;
    rows.reserve(static_cast<std::size_t>(count));
    m_table.First();
    for (int i = 0; i < count; ++i) {
        // count records need count - 1 steps, so the cursor ends on the last record and not past
        // it.
        if (i > 0)
            m_table.Next();
        rows.push_back({m_table.ReadField(CodiceField), m_table.ReadField(DescrizioneField),
                        m_table.ReadField(PercentualeField)});
    }
    // Falls back to the first row when the remembered code is not found among the rows.
    int current = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].codice == currentCode) {
            current = static_cast<int>(i);
            break;
        }
    }
    m_rows = std::move(rows);
    // The loop left the cursor on the last row, so no walk is needed if that is the current one.
    // With 5 rows and the match at index 2, walkTo(2) does First and two Next calls.
    if (current != count - 1)
        walkTo(current);
    m_currentRow = current;
}

void CodIvaModel::walkTo(int row)
{
    m_table.First();
    for (int i = 0; i < row; ++i)
        m_table.Next();
}

void CodIvaModel::moveCursorTo(int row)
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()) || !m_table.Active())
        return;
    FlagScope walking(m_walking);
    walkTo(row);
    // Recorded only once the walk has succeeded.
    m_currentRow = row;
}

void CodIvaModel::onDataChanged()
{
    if (m_walking || !m_live)
        return;
    try {
        reload();
    } catch (...) {
        // The table operation that reported the change raises its own failure to its caller;
        // the grid is left empty.
    }
}

} // namespace sostavo

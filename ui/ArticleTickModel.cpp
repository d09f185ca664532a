/*
 * Holds the articles as rows with their texts and sort values prepared in advance, plus a tick per
 * row, and filters and sorts them through a proxy. Ticks change through setTicked(), whether they
 * come from a click in a view, by way of setData(), or as a batch of rows, so the count and the
 * signals stay in step with them. The proxy keeps just the needle and asks the source model, by
 * source row, whether a row matches and which of two comes first.
 */
#include "ui/ArticleTickModel.h"

#include "run/RunReport.h"

#include <limits>

namespace sostavo
{

namespace
{

double sortValue(const FieldValue& price)
{
    // A price that is not a number sorts below every finite one: ascending gives blank, 0, 9.60.
    return price.isNumber() ? price.toFloat() : -std::numeric_limits<double>::infinity();
}

} // namespace

ArticleTickModel::ArticleTickModel(const ArticlesOfCode& articles, QObject* parent)
    : QAbstractTableModel(parent)
{
    m_columns = {Column::Code, Column::Description, Column::NetPrice, Column::GrossPrice};
    // Position 1 is the description. Erasing it moves the net price from column 2 to column 1, so
    // the rest of the class asks columnKind() rather than comparing column numbers.
    if (!articles.described)
        m_columns.erase(m_columns.begin() + 1);
    m_rows.reserve(articles.articles.size());
    for (const ArticleOfCode& article : articles.articles)
        m_rows.push_back({article.code, article.description, priceText(article.netPrice),
                          priceText(article.grossPrice), sortValue(article.netPrice),
                          sortValue(article.grossPrice)});
    // One entry per row, under the same index as in m_rows. It is char and not bool so that
    // setTicked() can hold a reference to an element.
    m_ticked.assign(m_rows.size(), 0);
}

int ArticleTickModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ArticleTickModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

const QString& ArticleTickModel::text(const Row& row, Column column) const
{
    switch (column) {
    case Column::Code:
        return row.code;
    case Column::Description:
        return row.description;
    case Column::NetPrice:
        return row.net;
    case Column::GrossPrice:
        break;
    }
    return row.gross;
}

QVariant ArticleTickModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    const Column column = columnKind(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return text(row, column);
    case Qt::ToolTipRole:
        return column == Column::Description && !row.description.isEmpty() ? QVariant(row.description)
                                                                           : QVariant();
    case Qt::CheckStateRole:
        if (column == Column::Code)
            return isTicked(index.row()) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        if (column == Column::NetPrice || column == Column::GrossPrice)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant ArticleTickModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    const Column column = columnKind(section);
    if (role == Qt::TextAlignmentRole && (column == Column::NetPrice || column == Column::GrossPrice))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (column) {
    case Column::Code:
        return QStringLiteral("Codice");
    case Column::Description:
        return QStringLiteral("Descrizione");
    case Column::NetPrice:
        return QStringLiteral("Prezzo unitario");
    case Column::GrossPrice:
        break;
    }
    return QStringLiteral("Prezzo ivato");
}

Qt::ItemFlags ArticleTickModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (columnKind(index.column()) == Column::Code)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool ArticleTickModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole || columnKind(index.column()) != Column::Code)
        return false;
    // A single click takes the same path as a batch. Qt::PartiallyChecked counts as unticked, and
    // a tick that already is as asked still returns true.
    setTicked({index.row()}, value.toInt() == Qt::Checked);
    return true;
}

void ArticleTickModel::setTicked(const std::vector<int>& rows, bool ticked)
{
    // Bounds of the rows that really change. Ticking {4, 9, 2} with 9 already ticked gives first
    // 2, last 4 and a count up by 2.
    int first = -1;
    int last = -1;
    for (const int row : rows) {
        char& tick = m_ticked[static_cast<std::size_t>(row)];
        if ((tick != 0) == ticked)
            continue;
        tick = ticked ? 1 : 0;
        m_tickedCount += ticked ? 1 : -1;
        first = first < 0 ? row : std::min(first, row);
        last = std::max(last, row);
    }
    // No tick changed, so no signal is sent.
    if (first < 0)
        return;
    // The range may take in unchanged rows, which the views merely read again. Column 0 is the
    // code with or without descriptions. The count is already up to date when tickedChanged() goes
    // out.
    emit dataChanged(index(first, 0), index(last, 0), {Qt::CheckStateRole});
    emit tickedChanged();
}

QStringList ArticleTickModel::tickedCodes() const
{
    QStringList codes;
    codes.reserve(m_tickedCount);
    for (std::size_t row = 0; row < m_rows.size(); ++row)
        if (m_ticked[row])
            codes << m_rows[row].code;
    return codes;
}

bool ArticleTickModel::matches(int row, const QString& needle) const
{
    const Row& shown = m_rows[static_cast<std::size_t>(row)];
    // Prices are matched by their shown text, and a column left out is not searched.
    for (const Column column : m_columns)
        if (text(shown, column).contains(needle, Qt::CaseInsensitive))
            return true;
    return false;
}

bool ArticleTickModel::lessThan(int left, int right, int column) const
{
    const Row& a = m_rows[static_cast<std::size_t>(left)];
    const Row& b = m_rows[static_cast<std::size_t>(right)];
    // Prices compare by the stored numbers, since as text "10" would come before "9".
    switch (columnKind(column)) {
    case Column::NetPrice:
        return a.netValue < b.netValue;
    case Column::GrossPrice:
        return a.grossValue < b.grossValue;
    case Column::Code:
    case Column::Description:
        break;
    }
    const Column kind = columnKind(column);
    return QString::localeAwareCompare(text(a, kind), text(b, kind)) < 0;
}

void ArticleFilterModel::setNeedle(const QString& needle)
{
    if (needle == m_needle)
        return;
    m_needle = needle;
    // One change of layout for the views: telling them the rows that went one range at a time, as
    // an incremental filter does, takes seconds on a hundred thousand sorted rows.
    invalidate();
}

std::vector<int> ArticleFilterModel::shownRows() const
{
    std::vector<int> rows;
    const int count = rowCount();
    rows.reserve(static_cast<std::size_t>(count));
    // Rows come in the order shown, translated to the source's numbering.
    for (int row = 0; row < count; ++row)
        rows.push_back(mapToSource(index(row, 0)).row());
    return rows;
}

bool ArticleFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    return m_needle.isEmpty() || articles().matches(sourceRow, m_needle);
}

bool ArticleFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // The proxy passes source indexes here, so their rows can be used on the model as they are.
    return articles().lessThan(left.row(), right.row(), left.column());
}

const ArticleTickModel& ArticleFilterModel::articles() const
{
    // Needs an ArticleTickModel as the source model; the cast does not check it.
    return *static_cast<const ArticleTickModel*>(sourceModel());
}

} // namespace sostavo

/*
 * Shows the changes in a table, filtering and sorting them on worker threads so that the window
 * stays responsive. The rows themselves are never moved: an Order lists the source rows to show,
 * and without one the list is shown whole in its own order. A change of filter or sort goes
 * through recompute(), which starts a worker; its result comes back to the application's thread
 * and reaches apply() only if no newer request was made. Views see the rows in blocks, asking for
 * more through canFetchMore() and fetchMore().
 */
#include "ui/ChangeTableModel.h"

#include "run/RunOptions.h"
#include "run/RunReport.h"
#include "run/RunTotals.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <charconv>
#include <numeric>

namespace sostavo
{

// Position in rows is the shown row, the value is the row in ChangeRows. generation is the request
// it answers, compared on delivery to tell a stale result.
struct ChangeTableModel::Order {
    int generation = 0;
    std::vector<std::int32_t> rows;
};

namespace
{

// The filter, folded once: an ASCII needle is matched on the line's bytes without a string per
// line; any other is matched on the line's text.
class LineMatcher
{
  public:
    explicit LineMatcher(const QString& needle) : m_needle(needle)
    {
        bool ascii = true;
        for (const QChar c : needle)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            m_ascii = needle.toLower().toLatin1();
        m_isAscii = ascii;
    }

    bool matches(QByteArrayView line) const
    {
        if (!m_isAscii)
            return QString::fromUtf8(line).contains(m_needle, Qt::CaseInsensitive);
        // Folds A to Z only, by adding 32: 'A' is 65 and 'a' is 97. The needle is already lower
        // case, so just the line's byte is folded. Bytes of non-ASCII characters are 0x80 or more
        // and cannot match an ASCII needle.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return std::search(line.begin(), line.end(), m_ascii.begin(), m_ascii.end(),
                           [&](char a, char b) { return lower(a) == b; }) != line.end();
    }

  private:
    QString m_needle;
    QByteArray m_ascii;
    bool m_isAscii = true;
};

// A number of the list as shown, the Italian way, a price as the printed summary shows it (two
// decimals at least, what arithmetic leaves past the decimals a run rounds to not shown):
// "1.234,50", "9,60", "12,2575"; a rate "22"; a blank "—".
QString numberText(const QString& plain, bool price)
{
    if (plain.isEmpty())
        return QStringLiteral("—"); // a blank number field, as the printed summary marks it
    if (!price)
        return italianNumber(plain);
    const qsizetype point = plain.indexOf(u'.');
    // Counts the characters after the point: "12.2575" has size 7 and its point at 2, which leaves
    // 4. With an exponent those characters are not all decimals, so such a number skips this
    // branch.
    if (point >= 0 && plain.size() - point - 1 > MaxDecimals && !plain.contains(u'e', Qt::CaseInsensitive))
        return priceText(FieldValue::floating(plain.toDouble()));
    return italianNumber(plain, 2);
}

// How a value column sorts: numbers by value first, then every other text by its bytes.
struct ValueKey {
    bool text = false;
    double number = 0;
    QByteArrayView raw;
    bool operator<(const ValueKey& other) const
    {
        // Exactly one of the two is a number, and it goes first. A descending sort swaps the
        // operands, so there the texts come before the numbers.
        if (text != other.text)
            return !text;
        if (!text)
            return number < other.number;
        return raw < other.raw;
    }
};

ValueKey valueKey(const ChangeRows& rows, std::int64_t row, int column)
{
    ValueKey key;
    key.raw = rows.rawField(row, column);
    // A blank side of a numeric row becomes a text key with no bytes: after the numbers, ahead of
    // the other texts.
    if (rows.isNumeric(row) && !key.raw.isEmpty()) {
        const auto result = std::from_chars(key.raw.begin(), key.raw.end(), key.number);
        // The whole field must parse; "12abc" stops early and is sorted as text.
        key.text = result.ec != std::errc() || result.ptr != key.raw.end();
    } else {
        key.text = true;
    }
    return key;
}

std::vector<std::int32_t> ordered(const ChangeRows& rows, const QString& filter, int column,
                                  Qt::SortOrder order)
{
    std::vector<std::int32_t> result;
    if (filter.isEmpty()) {
        result.resize(static_cast<std::size_t>(rows.size()));
        std::iota(result.begin(), result.end(), 0);
    } else {
        const LineMatcher matcher(filter);
        for (std::int64_t row = 0; row < rows.size(); ++row) {
            // The text as shown: escapes in the list are matched as the characters they stand for.
            if (matcher.matches(rows.line(row)))
                result.push_back(static_cast<std::int32_t>(row));
        }
    }
    // A negative column means unsorted: the filtered rows stay in list order.
    if (column < 0)
        return result;

    const bool values = column == ChangeRows::Before || column == ChangeRows::After;
    if (values) {
        // Keys are parsed once per row, not once per comparison, and share their index with
        // result. For rows {5, 8, 9} with values 30, 10, 20 the positions sort to {1, 2, 0}, which
        // gives rows {8, 9, 5}.
        std::vector<ValueKey> keys(result.size());
        for (std::size_t i = 0; i < result.size(); ++i)
            keys[i] = valueKey(rows, result[i], column);
        std::vector<std::int32_t> positions(result.size());
        std::iota(positions.begin(), positions.end(), 0);
        // Descending swaps the operands instead of reversing the result, so rows with equal values
        // keep their list order in both directions.
        std::stable_sort(positions.begin(), positions.end(), [&](std::int32_t a, std::int32_t b) {
            return order == Qt::AscendingOrder ? keys[a] < keys[b] : keys[b] < keys[a];
        });
        std::vector<std::int32_t> sorted(result.size());
        for (std::size_t i = 0; i < positions.size(); ++i)
            sorted[i] = result[static_cast<std::size_t>(positions[i])];
        return sorted;
    }
    // Indexed by source row, so result can be sorted in place; entries of rows the filter dropped
    // stay empty and are not read.
    std::vector<QByteArrayView> keys(static_cast<std::size_t>(rows.size()));
    for (const std::int32_t row : result)
        keys[static_cast<std::size_t>(row)] = rows.rawField(row, column);
    std::stable_sort(result.begin(), result.end(), [&](std::int32_t a, std::int32_t b) {
        return order == Qt::AscendingOrder ? keys[a] < keys[b] : keys[b] < keys[a];
    });
    return result;
}

} // namespace

// m_rows refers to the object m_keep shares, so rows must not be null and m_keep has to be
// initialised first.
ChangeTableModel::ChangeTableModel(std::shared_ptr<const ChangeRows> rows, QObject* parent)
    : QAbstractTableModel(parent), m_keep(std::move(rows)), m_rows(*m_keep)
{
    m_fetched = static_cast<int>(std::min<std::int64_t>(m_rows.size(), FetchBlock));
}

ChangeTableModel::~ChangeTableModel() = default;

std::int64_t ChangeTableModel::matchingRows() const
{
    // Counts what passes the filter, including rows the views have not fetched yet; rowCount()
    // gives only the fetched ones.
    return m_order ? static_cast<std::int64_t>(m_order->rows.size()) : m_rows.size();
}

std::int64_t ChangeTableModel::sourceRow(int row) const
{
    return m_order ? m_order->rows[static_cast<std::size_t>(row)] : row;
}

int ChangeTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_fetched;
}

int ChangeTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ChangeRows::ColumnCount;
}

QVariant ChangeTableModel::data(const QModelIndex& index, int role) const
{
    // Rows beyond the fetched ones do not exist for the views yet.
    if (!index.isValid() || index.row() >= m_fetched)
        return {};
    const std::int64_t row = sourceRow(index.row());
    const bool value = index.column() == ChangeRows::Before || index.column() == ChangeRows::After;
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        const QString text = m_rows.text(row, index.column());
        // The tooltip of a number keeps the list's plain text, so digits that the formatted cell
        // leaves out can still be read.
        if (!value || !m_rows.isNumeric(row) || role != Qt::DisplayRole)
            return text;
        return numberText(text, isPriceField(m_rows.text(row, ChangeRows::Field)));
    }
    if (role == Qt::TextAlignmentRole && value && m_rows.isNumeric(row))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant ChangeTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Numbers the rows as shown, from 1, whatever their place in the list.
    if (orientation == Qt::Vertical)
        return section + 1;
    switch (section) {
    case ChangeRows::Table:
        return QStringLiteral("Tabella");
    case ChangeRows::Key:
        return QStringLiteral("Chiave");
    case ChangeRows::Field:
        return QStringLiteral("Campo");
    case ChangeRows::Before:
        return QStringLiteral("Valore precedente");
    case ChangeRows::After:
        return QStringLiteral("Valore nuovo");
    }
    return {};
}

bool ChangeTableModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_fetched < matchingRows();
}

void ChangeTableModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid())
        return;
    // If FetchBlock were 1000 and 2500 rows matched, the count would go from 1000 to 2000 and then
    // to 2500.
    const int more = static_cast<int>(std::min<std::int64_t>(matchingRows() - m_fetched, FetchBlock));
    if (more <= 0)
        return;
    // The last row given is inclusive, hence the -1. The insertion is announced before m_fetched
    // grows, because rowCount() returns it.
    beginInsertRows({}, m_fetched, m_fetched + more - 1);
    m_fetched += more;
    endInsertRows();
}

void ChangeTableModel::sort(int column, Qt::SortOrder order)
{
    if (column >= ChangeRows::ColumnCount)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    recompute();
}

void ChangeTableModel::setFilterText(const QString& text)
{
    if (text == m_filter)
        return;
    m_filter = text;
    recompute();
}

void ChangeTableModel::recompute()
{
    // Raised before the shortcut below as well, so a worker still running when filter and sort are
    // cleared cannot put its old order back.
    const int generation = ++m_generation;
    if (m_filter.isEmpty() && m_sortColumn < 0) {
        apply(nullptr);
        return;
    }
    // Counts workers, not requests shown: busyChanged(true) goes out only when the first one
    // starts.
    if (m_pending++ == 0)
        emit busyChanged(true);
    QPointer<ChangeTableModel> self(this);
    // The worker gets copies and a share of the rows, so it reads nothing from the model and the
    // rows outlive it if need be.
    const std::shared_ptr<const ChangeRows> rows = m_keep;
    const QString filter = m_filter;
    const int column = m_sortColumn;
    const Qt::SortOrder order = m_sortOrder;
    QThread* worker = QThread::create([self, rows, filter, column, order, generation] {
        auto result = std::make_shared<Order>();
        result->generation = generation;
        result->rows = ordered(*rows, filter, column, order);
        // Delivered on the window's thread, where a model gone meanwhile is seen as gone.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, result] {
                if (!self)
                    return;
                // Counted down for stale results too, or the busy state would never end. With
                // requests 1 and 2 running, the result of 1 takes m_pending to 1 and is dropped;
                // that of 2 takes it to 0, reports idle and is applied.
                if (--self->m_pending == 0)
                    emit self->busyChanged(false);
                if (result->generation == self->m_generation)
                    self->apply(result);
            },
            Qt::QueuedConnection);
    });
    // The thread has no parent and deletes itself when done, so destroying the model does not wait
    // for it.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void ChangeTableModel::apply(std::shared_ptr<Order> order)
{
    beginResetModel();
    // The order is replaced before the count, since matchingRows() reads it. The reset sends the
    // views back to the first block.
    m_order = std::move(order);
    m_fetched = static_cast<int>(std::min<std::int64_t>(matchingRows(), FetchBlock));
    endResetModel();
}

} // namespace sostavo

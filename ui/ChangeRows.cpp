/*
 * Collects changes as change-list text, finds single lines and fields in it, and writes them out
 * as TSV or CSV. The observer appends lines and notes where each starts and whether it is numeric;
 * line() cuts by those starts, rawField() cuts the line at its tabs and text() undoes the escapes.
 * TSV output copies the stored lines, while CSV goes through the unescaped text. The views
 * returned point into the one growing block, so they must not be kept across a further append.
 */
#include "ui/ChangeRows.h"

#include <QIODevice>

namespace sostavo
{

namespace
{

// A number, or a blank that a number field holds before or after.
bool numericKind(const FieldValue& value)
{
    return value.isNull() || value.isNumber();
}

QString unescaped(QByteArrayView raw)
{
    if (!raw.contains('\\'))
        return QString::fromUtf8(raw);
    // Works on bytes: in UTF-8 a backslash byte is never part of a longer character. A backslash
    // before any character but t, n or r gives that character, and one at the very end is kept.
    QByteArray bytes;
    bytes.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\\' && i + 1 < raw.size()) {
            const char next = raw[++i];
            c = next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        }
        bytes += c;
    }
    return QString::fromUtf8(bytes);
}

void appendCsvField(QByteArray& out, const QByteArray& field)
{
    const bool quoted = field.contains(';') || field.contains('"') || field.contains('\n') ||
                        field.contains('\r') || field.startsWith(' ') || field.endsWith(' ');
    if (!quoted) {
        out += field;
        return;
    }
    // Quotes inside are doubled: a"b becomes "a""b".
    out += '"';
    for (const char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

constexpr qsizetype WriteChunk = 1 << 20;

bool flush(QIODevice& device, QByteArray& pending)
{
    // A short write counts as a failure too.
    const bool written = device.write(pending) == pending.size();
    pending.clear();
    return written;
}

} // namespace

ChangeObserver ChangeRows::observer()
{
    return [this](const RecordChange& change) {
        // A record is counted once, also when a section posts it once per field it replaces (the
        // invoicing settings' codes): its posts follow one another.
        if (change.table != m_lastTable || change.position != m_lastPosition)
            ++m_records[change.table];
        m_lastTable = change.table;
        m_lastPosition = change.position;
        const qsizetype from = m_text.size();
        appendChangeLines(m_text, change);
        std::size_t field = 0;
        // Relies on one line per field, in the order of change.fields, each ended by a newline.
        for (qsizetype at = from; at < m_text.size(); ++field) {
            m_starts.push_back(at);
            const FieldChange& changed = change.fields[field];
            // 10 to blank is numeric; blank to blank and "A" to 10 are not.
            m_numeric.push_back(numericKind(changed.before) && numericKind(changed.after) &&
                                !(changed.before.isNull() && changed.after.isNull()));
            at = m_text.indexOf('\n', at) + 1;
        }
    };
}

QByteArrayView ChangeRows::line(std::int64_t row) const
{
    const auto index = static_cast<std::size_t>(row);
    const qsizetype start = m_starts[index];
    const qsizetype end = index + 1 < m_starts.size() ? m_starts[index + 1] : m_text.size();
    // The extra 1 leaves out the newline: with starts 0 and 40, row 0 is 39 bytes long.
    return QByteArrayView(m_text).sliced(start, end - start - 1);
}

QByteArrayView ChangeRows::rawField(std::int64_t row, int column) const
{
    QByteArrayView rest = line(row);
    for (int c = 0; c < column; ++c) {
        const qsizetype tab = rest.indexOf('\t');
        // A line with fewer columns than asked for gives an empty view.
        if (tab < 0)
            return {};
        rest = rest.sliced(tab + 1);
    }
    const qsizetype tab = rest.indexOf('\t');
    return tab < 0 ? rest : rest.first(tab);
}

QString ChangeRows::text(std::int64_t row, int column) const
{
    return unescaped(rawField(row, column));
}

QByteArray ChangeRows::tsvHeader() const
{
    return changeListHeader();
}

QByteArray ChangeRows::csvHeader()
{
    return QByteArrayLiteral("\xEF\xBB\xBFTabella;Chiave;Campo;Valore precedente;Valore nuovo\r\n");
}

QByteArray ChangeRows::csvLine(std::int64_t row) const
{
    QByteArray out;
    for (int column = 0; column < ColumnCount; ++column) {
        if (column > 0)
            out += ';';
        QByteArray field = text(row, column).toUtf8();
        // Only numeric values change their point: 12.5 becomes 12,5, while a dot in a key or a
        // text value stays.
        if ((column == Before || column == After) && isNumeric(row))
            field.replace('.', ',');
        appendCsvField(out, field);
    }
    out += "\r\n";
    return out;
}

bool writeChangeRowsTsv(const ChangeRows& rows, QIODevice& device)
{
    QByteArray pending = rows.tsvHeader();
    for (std::int64_t row = 0; row < rows.size(); ++row) {
        pending += rows.line(row);
        pending += '\n';
        if (pending.size() >= WriteChunk && !flush(device, pending))
            return false;
    }
    // Writes what is left below the chunk size, or the header alone for an empty list.
    return flush(device, pending);
}

bool writeChangeRowsCsv(const ChangeRows& rows, QIODevice& device)
{
    QByteArray pending = ChangeRows::csvHeader();
    for (std::int64_t row = 0; row < rows.size(); ++row) {
        pending += rows.csvLine(row);
        if (pending.size() >= WriteChunk && !flush(device, pending))
            return false;
    }
    return flush(device, pending);
}

} // namespace sostavo

#pragma once
// The changes of a run or of a preview, as the window keeps them: the change list's own text (one
// line per changed field, data/ChangeList.h) in one block, with where each line starts. Two
// million lines take their text and 9 bytes each; no string is made for a line until it is shown.
#include "data/changes/ChangeList.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <map>
#include <vector>

class QIODevice;

namespace sostavo
{

class ChangeRows
{
  public:
    enum Column { Table, Key, Field, Before, After, ColumnCount };

    // Appends every record told; not to be used while a reader of the rows runs on another thread.
    ChangeObserver observer();

    std::int64_t size() const { return static_cast<std::int64_t>(m_starts.size()); }
    // The column's text, as the change list writes it (escaped) and as shown (unescaped).
    QByteArrayView rawField(std::int64_t row, int column) const;
    QString text(std::int64_t row, int column) const;
    // Whether the field holds a number (before and after), shown and sorted as one.
    bool isNumeric(std::int64_t row) const { return m_numeric[static_cast<std::size_t>(row)]; }
    // The line without its line end.
    QByteArrayView line(std::int64_t row) const;

    // Records changed per table file (each record once, however many of its fields changed), in
    // the order of the names.
    const std::map<QString, std::int64_t>& recordsPerTable() const { return m_records; }

    // The list as sostavo-run writes it with --changes: UTF-8, tab-separated, its header first.
    QByteArray tsvHeader() const;
    // A spreadsheet's CSV for Italian settings: ";" between fields, numbers with a decimal comma,
    // fields quoted where needed, CR LF line ends, a UTF-8 byte order mark first.
    static QByteArray csvHeader();
    QByteArray csvLine(std::int64_t row) const;

  private:
    QByteArray m_text;
    std::vector<std::int64_t> m_starts;
    std::vector<bool> m_numeric;
    std::map<QString, std::int64_t> m_records;
    QString m_lastTable; // the record told last
    std::int64_t m_lastPosition = 0;
};

// Writes rows into device as TSV or CSV; false when a write failed (device->errorString() says why).
bool writeChangeRowsTsv(const ChangeRows& rows, QIODevice& device);
bool writeChangeRowsCsv(const ChangeRows& rows, QIODevice& device);

} // namespace sostavo

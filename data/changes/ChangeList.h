#pragma once
// What the posts into a table change, record by record, and the text of the change list that
// sostavo-run writes: UTF-8, tab-separated, one header line, then one line per changed field:
//
//   Tabella  Chiave  Campo  Valore precedente  Valore nuovo
//
// The table is the name of its file; the key is "Field=value" for each key field, joined by ";"
// ("Codice_Articolo=A001;Codice_Listino=L1"), or "n. 3" (the third record in the order of the
// file) for a table without key fields. Values are written without any regional format: numbers
// as plain decimals with a point ("101.67", "22", the shortest text that reads back as the same
// number), texts as they are, a blank field as nothing. A backslash, a tab or a line break inside
// a text is written "\\", "\t", "\n" or "\r", so that every line keeps its five columns.
//
// A line starting with "#" is no change: after the changes, a run that left records as they were
// by the user's choice (keep-gross, blank VAT-inclusive price) names them on such lines, one
// heading line and then "#", table, key, field for each record, tab-separated as above.
#include "data/values/FieldValue.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace sostavo
{

struct FieldChange {
    QString field;
    FieldValue before;
    FieldValue after;
};

// One posted record: the fields whose bytes changed, in the order of the table's fields.
struct RecordChange {
    QString table;                                   // the table's file name
    std::vector<std::pair<QString, FieldValue>> key; // the key fields and their values
    std::int64_t position = 0; // 1-based, in the order of the file: names a record without key fields
    std::vector<FieldChange> fields;
};

// Told of every record a table changes. Must not throw: it is called from inside Post.
using ChangeObserver = std::function<void(const RecordChange&)>;

// The header line, with its line end.
QByteArray changeListHeader();

// Appends one line per changed field of change to out.
void appendChangeLines(QByteArray& out, const RecordChange& change);

// Appends "#" and the columns, each escaped as a value, tab-separated, with its line end.
void appendNoteLine(QByteArray& out, const QStringList& columns);

// A value as the change list writes it (unescaped): "101.67", "22", "A001", "" for blank.
QString plainValueText(const FieldValue& value);

} // namespace sostavo

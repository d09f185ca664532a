#pragma once
// The list of article codes a move is limited to, read from a file the user brings from outside:
// the invoicing program's filtered article export, a supplier's spreadsheet saved as text.
//
// What is read, as users make such files:
// - one code per line, or CSV/TSV with the code in the first column, or in the column headed
//   "Codice" (any case, spaces around it ignored) when the first row holds such a cell;
// - UTF-8 with or without BOM, Windows-1252 when the bytes are not UTF-8, UTF-16 LE/BE with a BOM
//   (Excel's "Unicode text");
// - lines ending in LF, CR LF or CR; blank lines and lines of separators only passed over;
// - one separator for the whole file, the first of tab, ';' and ',' found outside quotes in its
//   first non-blank line; none of them: one column;
// - fields in double quotes, "" standing for a quote, holding separators and line breaks;
// - each code trimmed of the spaces around it, empty ones passed over, each kept once, where it
//   first appears.
#include "run/Move.h"

#include <QByteArrayView>
#include <QString>

namespace sostavo
{

// The largest list file read: no list of articles comes near it.
constexpr qsizetype MaxArticleListFileSize = qsizetype(64) * 1024 * 1024;

// Reads the list file at path; source is the file's name without its folder. Throws StoreError,
// with a text that names the file by path, when the file is missing or unreadable, empty, larger
// than MaxArticleListFileSize, not text (a workbook, a PDF), has a quote never closed, or holds no
// code.
ArticleList readArticleListFile(const QString& path);

// The same on bytes already read; the texts of the refusals name the file by source.
ArticleList parseArticleList(QByteArrayView bytes, const QString& source);

} // namespace sostavo

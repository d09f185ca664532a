// The reader of an article list file: the bytes turned into text, the text into rows and cells,
// the rows into the codes of one column.
#include "run/ArticleListFile.h"

#include "data/Errors.h"
#include "data/platform/SystemTextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <memory>
#include <optional>

namespace sostavo
{

namespace
{

[[noreturn]] void refuse(const QString& shown, const char* text)
{
    throw StoreError(QString::fromUtf8(text).arg(shown));
}

[[noreturn]] void refuseUnreadable(const QString& shown, const QString& reason)
{
    QString text = QStringLiteral("Impossibile leggere il file \"%1\"").arg(shown);
    if (!reason.isEmpty())
        text += QStringLiteral(": ") + reason;
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    throw StoreError(text);
}

// Windows-1252 by the codec the tables in that page are read with: a byte the page leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) reads as U+FFFD, so such a code is kept but matches no article.
QString decodeWindows1252(QByteArrayView bytes, const QString& shown)
{
    try {
        static const std::shared_ptr<const paradox::TextCodec> codec =
            paradox::systemTextCodec(QByteArrayLiteral("CP1252"));
        return codec->decode(bytes);
    } catch (const StoreError& e) {
        refuseUnreadable(shown, e.text());
    }
}

// Whole text or nothing: a byte sequence the encoding does not allow makes it fail.
std::optional<QString> decodeStrictly(QByteArrayView bytes, QStringDecoder::Encoding encoding)
{
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// UTF-16 by its byte order mark; otherwise UTF-8, with or without its mark, when the bytes are
// UTF-8, and Windows-1252 when they are not. nullopt for UTF-16 that does not decode.
std::optional<QString> decodeText(QByteArrayView bytes, const QString& shown)
{
    if (bytes.startsWith("\xFF\xFE"))
        return decodeStrictly(bytes.sliced(2), QStringDecoder::Utf16LE);
    if (bytes.startsWith("\xFE\xFF"))
        return decodeStrictly(bytes.sliced(2), QStringDecoder::Utf16BE);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    if (std::optional<QString> utf8 = decodeStrictly(bytes, QStringDecoder::Utf8))
        return utf8;
    return decodeWindows1252(bytes, shown);
}

// Text holds no control character but tab and the line ends: a NUL or any other one means a
// workbook, a PDF or some other file that is not a list typed or saved as text.
bool isPlainText(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\t' || u == u'\n' || u == u'\r')
            continue;
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            return false;
    }
    return true;
}

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// The separator of the file: of those found outside quotes in the first line that is not blank,
// tab, else ';', else ','. A null QChar when the line has none: the file has one column.
QChar detectSeparator(const QString& text)
{
    bool tab = false, semicolon = false, comma = false;
    bool blank = true;
    bool cellStart = true; // only spaces since the start of the line or the last separator
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"')
                    ++i;
                else
                    quoted = false;
            }
            continue;
        }
        if (isLineEnd(c)) {
            if (!blank)
                break;
            tab = semicolon = comma = false;
            cellStart = true;
        } else if (c == u'\t') {
            tab = true;
            cellStart = true;
        } else if (c == u';' || c == u',') {
            (c == u';' ? semicolon : comma) = true;
            blank = false;
            cellStart = true;
        } else if (c == u'"' && cellStart) {
            quoted = true;
            blank = false;
            cellStart = false;
        } else if (!c.isSpace()) {
            blank = false;
            cellStart = false;
        }
    }
    if (tab && !blank)
        return u'\t';
    if (semicolon)
        return u';';
    if (comma)
        return u',';
    return QChar();
}

bool isBlank(QStringView text)
{
    for (QChar c : text)
        if (!c.isSpace())
            return false;
    return true;
}

// The rows of the text, one at a time, each as its cells, quotes taken off.
class RowReader
{
  public:
    RowReader(const QString& text, QChar separator, const QString& shown)
        : m_text(text), m_separator(separator), m_shown(shown)
    {
    }

    // The next row into cells; false at the end of the text.
    bool next(QStringList& cells)
    {
        cells.clear();
        if (m_pos >= m_text.size())
            return false;
        QString cell;
        bool opened = false; // the cell began with a quote, closed since
        while (m_pos < m_text.size()) {
            // A run of plain characters is taken whole: most cells have no quote at all.
            const qsizetype start = m_pos;
            while (m_pos < m_text.size() && !isSpecial(m_text[m_pos]))
                ++m_pos;
            if (m_pos > start)
                cell.append(QStringView(m_text).sliced(start, m_pos - start));
            if (m_pos >= m_text.size())
                break;
            const QChar c = m_text[m_pos++];
            if (c == u'"' && !opened && isBlank(cell)) {
                readQuoted(cell);
                opened = true;
            } else if (!m_separator.isNull() && c == m_separator) {
                cells.append(cell);
                cell.clear();
                opened = false;
            } else if (isLineEnd(c)) {
                skipLineEnd(c);
                break;
            } else {
                cell.append(c);
            }
        }
        cells.append(cell);
        return true;
    }

  private:
    bool isSpecial(QChar c) const { return c == u'"' || c == m_separator || isLineEnd(c); }

    // From just after an opening quote to just after its closing one: what lies between goes
    // into cell, which loses the spaces before the quote.
    void readQuoted(QString& cell)
    {
        cell.clear();
        const int openedOnLine = m_line;
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos++];
            if (c == u'"') {
                if (m_pos < m_text.size() && m_text[m_pos] == u'"') {
                    cell.append(c);
                    ++m_pos;
                    continue;
                }
                return;
            }
            cell.append(c);
            if (isLineEnd(c)) {
                if (c == u'\r' && m_pos < m_text.size() && m_text[m_pos] == u'\n')
                    cell.append(m_text[m_pos++]);
                ++m_line;
            }
        }
        throw StoreError(
            QStringLiteral("Il file \"%1\" ha delle virgolette aperte alla riga %2 e mai chiuse.")
                .arg(m_shown)
                .arg(openedOnLine));
    }

    // c, just read, ends a line: a CR LF is one line end.
    void skipLineEnd(QChar c)
    {
        if (c == u'\r' && m_pos < m_text.size() && m_text[m_pos] == u'\n')
            ++m_pos;
        ++m_line;
    }

    const QString& m_text;
    QChar m_separator;
    const QString& m_shown;
    qsizetype m_pos = 0;
    int m_line = 1;
};

bool allBlank(const QStringList& cells)
{
    for (const QString& cell : cells)
        if (!isBlank(cell))
            return false;
    return true;
}

// The column of the cell "Codice" in row; -1 when there is none.
qsizetype codeColumn(const QStringList& row)
{
    for (qsizetype i = 0; i < row.size(); ++i)
        if (row[i].trimmed().compare(QLatin1String("Codice"), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// shown names the file in the refusals: its path as the user gave it, or the source.
ArticleList parse(QByteArrayView bytes, const QString& source, const QString& shown)
{
    if (bytes.size() > MaxArticleListFileSize)
        refuse(shown, "Il file \"%1\" è troppo grande per un elenco di articoli (oltre 64 MB).");
    std::optional<QString> text = decodeText(bytes, shown);
    // Programs of the DOS days end a text file with a Ctrl-Z.
    if (text && text->endsWith(QChar(0x1A)))
        text->chop(1);
    if (text && text->isEmpty())
        refuse(shown, "Il file \"%1\" è vuoto.");
    if (!text || !isPlainText(*text))
        refuse(shown, "Il file \"%1\" non è un elenco in formato testo: dal foglio di calcolo, salvarlo "
                      "come CSV o come testo.");

    ArticleList list{source, {}};
    QSet<QString> seen;
    seen.reserve(text->count(u'\n') + 1);
    RowReader rows(*text, detectSeparator(*text), shown);
    QStringList row;
    qsizetype column = -1; // not known before the first row that is not blank
    while (rows.next(row)) {
        if (allBlank(row))
            continue;
        if (column < 0) {
            column = codeColumn(row);
            if (column >= 0)
                continue;
            column = 0;
        }
        if (column >= row.size())
            continue;
        const QString code = row[column].trimmed();
        if (!code.isEmpty() && !seen.contains(code)) {
            seen.insert(code);
            list.codes.append(code);
        }
    }
    if (list.codes.isEmpty())
        refuse(shown, "Il file \"%1\" non contiene nessun codice di articolo.");
    return list;
}

} // namespace

ArticleList readArticleListFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        refuse(path, "Il file \"%1\" non esiste.");
    if (info.isDir())
        refuseUnreadable(path, QStringLiteral("è una cartella"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        refuseUnreadable(path, file.errorString());
    // Read by parts, so that a file that grows or has no size is never read past the limit.
    QByteArray bytes;
    char part[1 << 16];
    for (;;) {
        const qint64 read = file.read(part, sizeof part);
        if (read < 0)
            refuseUnreadable(path, file.errorString());
        if (read == 0)
            break;
        bytes.append(part, read);
        if (bytes.size() > MaxArticleListFileSize)
            refuse(path, "Il file \"%1\" è troppo grande per un elenco di articoli (oltre 64 MB).");
    }
    return parse(bytes, info.fileName(), path);
}

ArticleList parseArticleList(QByteArrayView bytes, const QString& source)
{
    return parse(bytes, source, source);
}

} // namespace sostavo

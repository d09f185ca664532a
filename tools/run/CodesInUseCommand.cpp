/*
 * Reports on stdout where the VAT codes are used. codesInUseCommand() settles the folder first,
 * then points the Vusk alias at it, sets the passwords on a TDMTutto and gives what codesInUse()
 * finds to codesInUseText(). That function lays the result out with TextTable, once for the codes
 * the VAT table has and once for those it lacks, with the same columns of counts in both. Refusals
 * and caught errors go to stderr and return ExitRefused.
 */
#include "CodesInUseCommand.h"

#include "CommandLine.h"
#include "JournalCommands.h"
#include "data/Alias.h"
#include "data/DM_Tutto.h"
#include "data/Errors.h"
#include "run/CodesInUse.h"
#include "run/RunDoor.h"

#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <exception>
#include <vector>

namespace sostavo::cli
{

namespace
{

// A table of text: each column as wide as its widest cell, two spaces between columns, numbers
// to the right.
class TextTable
{
  public:
    TextTable(QStringList headers, std::vector<bool> rightAligned)
        : m_rightAligned(std::move(rightAligned)), m_rows{std::move(headers)}
    {
    }

    void add(QStringList row) { m_rows.push_back(std::move(row)); }

    // Two passes: the first finds the width of each column over the headers and all rows, the
    // second pads and joins the cells. The number of columns is that of m_rightAligned:
    // row.value() gives an empty cell where a row is shorter, and cells past that number are not
    // printed.
    QString text() const
    {
        std::vector<qsizetype> widths(m_rightAligned.size(), 0);
        for (const QStringList& row : m_rows)
            for (std::size_t c = 0; c < widths.size(); ++c)
                widths[c] = std::max(widths[c], row.value(static_cast<qsizetype>(c)).size());
        QString out;
        for (const QStringList& row : m_rows) {
            QString line;
            for (std::size_t c = 0; c < widths.size(); ++c) {
                const QString cell = row.value(static_cast<qsizetype>(c));
                if (c > 0)
                    line += QStringLiteral("  ");
                line += m_rightAligned[c] ? cell.rightJustified(widths[c]) : cell.leftJustified(widths[c]);
            }
            // A left-aligned last column, or empty cells at the end, would otherwise leave blanks
            // before the newline.
            while (line.endsWith(QLatin1Char(' ')))
                line.chop(1);
            out += line + QLatin1Char('\n');
        }
        return out;
    }

  private:
    std::vector<bool> m_rightAligned;
    std::vector<QStringList> m_rows;
};

// The order must stay that of UsesHeaders: cells and headers are matched by position alone.
QStringList usesCells(const CodeUses& uses)
{
    return {QString::number(uses.articles), QString::number(uses.priceListRows),
            QString::number(uses.customers), QString::number(uses.settings)};
}

const QStringList UsesHeaders{QStringLiteral("Articoli"), QStringLiteral("Righe listino"),
                              QStringLiteral("Clienti"), QStringLiteral("Fatturazione/bolli")};

QString codesInUseText(const CodesInUse& codes)
{
    // One flag per column, three of its own and the four of UsesHeaders: a column without a flag
    // would not be printed.
    TextTable known(
        QStringList{QStringLiteral("Codice"), QStringLiteral("Descrizione"), QStringLiteral("Aliquota")} +
            UsesHeaders,
        {false, false, true, true, true, true, true});
    for (const VatCodeUse& code : codes.codes)
        known.add(QStringList{code.code, code.description, rateText(code.rate)} + usesCells(code.uses));
    QString out = known.text();

    out += QLatin1Char('\n');
    if (codes.unknown.empty()) {
        out += QStringLiteral("Codici in uso assenti dalla tabella dei codici IVA: nessuno.\n");
    } else {
        out += QStringLiteral("Codici in uso assenti dalla tabella dei codici IVA:\n");
        TextTable unknown(QStringList{QStringLiteral("Codice")} + UsesHeaders,
                          {false, true, true, true, true});
        for (const UnknownCodeUse& code : codes.unknown)
            unknown.add(QStringList{code.code} + usesCells(code.uses));
        out += unknown.text();
    }
    out += QStringLiteral("\nRighe listino senza articolo: %1\n").arg(codes.rowsWithoutArticle);
    return out;
}

int failed(const QString& text)
{
    QTextStream(stderr) << text << Qt::endl;
    return ExitRefused;
}

} // namespace

int codesInUseCommand(const QString& folder, const std::shared_ptr<PasswordSource>& passwords)
{
    // Reads the tables as a preview does, so it waits for the same recovery.
    if (const FolderState state = settleFolder(folder, Entry::Preview); !state.ready()) {
        QTextStream(stderr) << state.refusal << Qt::endl;
        return ExitRefused;
    }
    try {
        // The alias must name this folder before codesInUse() reads through dm.
        overrideAlias(QStringLiteral("Vusk"), folder);
        TDMTutto dm;
        dm.usePasswords(passwords);
        // The whole text is built before any of it is written, so an exception while reading
        // leaves no half table on stdout.
        QTextStream(stdout) << codesInUseText(codesInUse(dm));
        return ExitDone;
    } catch (const Error& error) {
        return failed(error.text());
    } catch (const std::exception& error) {
        return failed(QString::fromLocal8Bit(error.what()));
    }
}

} // namespace sostavo::cli

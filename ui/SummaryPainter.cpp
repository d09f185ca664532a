/*
 * Prints a run's summary in two passes over its changed prices: the first counts them, the second
 * paints them. Between the two, measure works out the page count from that number, using the same
 * layout routines as paint with drawing switched off, so both get the same heights. paint relies
 * on the capacities measure leaves behind and must follow it. m_y is the current height on the
 * page; some routines move it themselves, others return a height for the caller to add. A failed
 * read becomes text on the page, while a failing device ends in a StoreError.
 */
#include "ui/SummaryPainter.h"

#include "data/Errors.h"
#include "data/YieldHook.h"
#include "run/RunReport.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <array>

namespace sostavo
{

namespace
{

struct Column {
    QString head;
    qreal share; // of the page's width
    Qt::Alignment alignment;
};

// The shares add up to 1 (0.21 + 0.27 + 0.20 + 0.16 + 0.16), so the table fills the page's width.
// row() lists its five texts in this same order, and a change here must be made there too.
const std::array<Column, 5> Columns{{
    {QStringLiteral("Tabella"), 0.21, Qt::AlignLeft},
    {QStringLiteral("Chiave"), 0.27, Qt::AlignLeft},
    {QStringLiteral("Campo"), 0.20, Qt::AlignLeft},
    {QStringLiteral("Prima"), 0.16, Qt::AlignRight},
    {QStringLiteral("Dopo"), 0.16, Qt::AlignRight},
}};

QFont font(qreal points, bool bold = false)
{
    // The face the window is drawn in; any sans face stands in where it is missing.
    QFont result(QStringLiteral("Liberation Sans"));
    result.setStyleHint(QFont::SansSerif);
    result.setPointSizeF(points);
    result.setBold(bold);
    return result;
}

// Where everything goes, in the device's units: the same numbers place the pages when they are
// counted and when they are painted.
class SummaryPages
{
  public:
    // Takes its sizes from the device as it is now, so page size, margins and resolution must be
    // final. At 1200 dpi a point is 1200 / 72, about 16.7 units.
    SummaryPages(QPainter& painter, QPagedPaintDevice& device, const RunReport& report)
        : m_painter(painter), m_device(device), m_report(report), m_point(device.logicalDpiY() / 72.0),
          m_width(device.width()), m_height(device.height()), m_companyFont(font(13, true)),
          m_titleFont(font(10)), m_labelFont(font(9.5, true)), m_textFont(font(9.5)),
          m_headingFont(font(11, true)), m_headFont(font(8.5, true)), m_rowFont(font(8.5)),
          m_rowMetrics(m_rowFont, &device)
    {
        m_rowHeight = m_rowMetrics.lineSpacing() * 1.2;
        // The 10 points are 4 from the title down to the rule and 6 below it; header() draws the
        // rule by the same 4.
        m_headerHeight =
            metrics(m_companyFont).lineSpacing() + metrics(m_titleFont).lineSpacing() + 10 * m_point;
        // The 3 points hold the rule that columnHeads() draws 1 point below the heads.
        m_columnHeadHeight = m_rowHeight + 3 * m_point;
    }

    // The prices per page: on the first, below the run's facts (none when they leave no room), and
    // on the others. Measured without painting.
    void measure(std::int64_t prices, const QString& problem)
    {
        m_pageCount = 1;
        const qreal top = firstPage(false, prices, problem);
        // Only whole rows count, so the fraction is cut off. When the facts fill the page the
        // space is negative and the capacity becomes 0: the table then starts on page two.
        m_firstCapacity = std::max<std::int64_t>(
            0, static_cast<std::int64_t>((m_height - top - m_columnHeadHeight) / m_rowHeight));
        // At least 1, because the page count below divides by it.
        m_capacity = std::max<std::int64_t>(
            1, static_cast<std::int64_t>((m_height - m_headerHeight - m_columnHeadHeight) / m_rowHeight));
        // Rounds up to whole pages. With 20 rows on the first page and 50 on the others, 120
        // prices give (100 + 49) / 50 = 2 more pages, and 121 give (101 + 49) / 50 = 3.
        if (prices > m_firstCapacity)
            m_pageCount += (prices - m_firstCapacity + m_capacity - 1) / m_capacity;
    }

    void paint(std::int64_t prices, const QString& problem)
    {
        m_page = 1;
        // begin() has already opened page one, so it needs only its header; newPage() serves the
        // later ones.
        header();
        m_y = firstPage(true, prices, problem);
        // In both cases firstPage has already printed the sentence that stands in for the table.
        if (prices == 0 || !problem.isEmpty())
            return;
        std::int64_t onPage = 0;
        std::int64_t capacity = m_firstCapacity;
        if (capacity > 0)
            columnHeads();
        // The window gets its turns (YieldHook.h) while a long list is painted.
        YieldEvery yields(256);
        try {
            forEachChangedPrice(m_report, [&](const PriceChange& change) {
                yields.step();
                // The page is broken before a row that does not fit, not after the last that does,
                // so a list ending at the foot of a page adds no empty one. A first capacity of 0
                // breaks at the first price, which is why no heads were drawn above.
                if (onPage == capacity) {
                    newPage();
                    columnHeads();
                    capacity = m_capacity;
                    onPage = 0;
                }
                row(change);
                ++onPage;
            });
        } catch (const StoreError& error) {
            // Both a failed read and a failed newPage() arrive here as StoreError, the latter
            // thrown from inside the callback; the flag tells them apart. With the device gone
            // there is nowhere to print the message.
            if (m_deviceFailed)
                throw;
            // The tables changed between the two passes: what was printed stands, the rest is said.
            if (m_y + 2 * m_rowHeight > m_height)
                newPage();
            // One row is left blank above the message, hence the two rows of room asked for.
            m_y += m_rowHeight;
            wrapped(m_textFont, 0, m_width, unreadable(error.text()), true);
        }
    }

    static QString unreadable(const QString& why)
    {
        return QStringLiteral("I prezzi modificati non si possono più leggere dal giornale: %1").arg(why);
    }

  private:
    // Measured for the device and not for the screen: the same point size takes many more units on
    // a printer.
    QFontMetricsF metrics(const QFont& f) const { return QFontMetricsF(f, &m_device); }

    void newPage()
    {
        if (!m_device.newPage()) {
            // Set before the throw, as paint() reads it when it catches the error. m_page is still
            // the last good page, so the message names the next one.
            m_deviceFailed = true;
            throw StoreError(QStringLiteral("Impossibile stampare il riepilogo: la pagina %1 non si può "
                                            "aggiungere.")
                                 .arg(m_page + 1));
        }
        ++m_page;
        header();
    }

    void header()
    {
        QPainter& p = m_painter;
        qreal y = 0;
        p.setFont(m_companyFont);
        const QFontMetricsF company = metrics(m_companyFont);
        p.drawText(QRectF(0, y, m_width, company.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                   company.elidedText(m_report.company, Qt::ElideRight, m_width));
        y += company.lineSpacing();

        p.setFont(m_titleFont);
        const QFontMetricsF title = metrics(m_titleFont);
        const QString pageText = QStringLiteral("Pagina %1 di %2").arg(m_page).arg(m_pageCount);
        // The page number's width is reserved first and the title is shortened to what remains, so
        // a long title cannot run into it.
        const qreal pageWidth = title.horizontalAdvance(pageText) + 2 * m_point;
        QString titleText = QStringLiteral("Riepilogo elaborazione");
        if (m_report.started.isValid())
            titleText += QStringLiteral(" del %1 alle %2")
                             .arg(m_report.started.toString(QStringLiteral("dd/MM/yyyy")),
                                  m_report.started.toString(QStringLiteral("HH:mm")));
        p.drawText(QRectF(0, y, m_width - pageWidth, title.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                   title.elidedText(titleText, Qt::ElideRight, m_width - pageWidth - 4 * m_point));
        p.drawText(QRectF(m_width - pageWidth, y, pageWidth, title.lineSpacing()),
                   Qt::AlignRight | Qt::AlignVCenter, pageText);
        y += title.lineSpacing() + 4 * m_point;
        p.setPen(QPen(Qt::black, 0.8 * m_point));
        p.drawLine(QPointF(0, y), QPointF(m_width, y));
        p.setPen(QPen(Qt::black));
        // Set from the precomputed height and not from y, so that measuring, which draws no
        // header, starts the content at the same place.
        m_y = m_headerHeight;
    }

    // Text wrapped within [x, x + width) from m_y down, between words where it can, anywhere in a
    // word too long for a line (a folder's path); its height.
    qreal wrapped(const QFont& f, qreal x, qreal width, const QString& text, bool draw)
    {
        // Lines are placed from 0 down and shifted to (x, m_y) only when drawn. m_y itself is not
        // moved; the caller adds the returned height.
        QTextLayout layout(text, f, &m_device);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        qreal height = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width comes first, since it decides how much text the line takes and so how high
            // it is.
            line.setLineWidth(width);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout.endLayout();
        if (draw)
            layout.draw(&m_painter, QPointF(x, m_y));
        // An empty text still takes one line, so a label without a value and a value without a
        // label keep their place.
        return std::max(height, metrics(f).lineSpacing());
    }

    // Label and value side by side, the value wrapped; the height taken.
    qreal labelled(const QString& label, const QString& value, bool draw)
    {
        // That is 50 / 25.4 × 72, about 141.7 points, or some 2362 units at 1200 dpi.
        const qreal labelWidth = 50 / 25.4 * 72 * m_point; // 50 mm
        const qreal gap = 4 * m_point;
        // Both start at the same m_y, as wrapped() leaves it alone, and the taller one decides the
        // height.
        const qreal height = std::max(wrapped(m_labelFont, 0, labelWidth - gap, label, draw),
                                      wrapped(m_textFont, labelWidth, m_width - labelWidth, value, draw));
        return height + 2 * m_point;
    }

    // A heading with room above it (taken at once) and below it (in the height returned).
    qreal heading(const QString& text, bool draw)
    {
        // Moved here, before the text is placed, so the space is above it. The caller then adds
        // only the text and the 4 points below: the heading takes 12 points plus its text in all.
        m_y += 8 * m_point;
        const qreal height = wrapped(m_headingFont, 0, m_width, text, draw);
        return height + 4 * m_point;
    }

    // The run's facts, its counts and the heading of the prices, from below the header; where the
    // price table can start.
    qreal firstPage(bool draw, std::int64_t prices, const QString& problem)
    {
        // Starts from the same place in both passes, whatever the earlier one left in m_y.
        m_y = m_headerHeight;
        for (const auto& [label, value] : m_report.facts)
            m_y += labelled(label, value, draw);

        m_y += heading(QStringLiteral("Record modificati per tabella"), draw);
        if (m_report.counts.empty())
            m_y += labelled(QStringLiteral("Nessuna tabella"), QString(), draw);
        for (const RunReport::TableCount& count : m_report.counts) {
            // Twelve records written out of 340 read "12 su 340"; without a known total, just
            // "12".
            const QString value = count.total
                                      ? QStringLiteral("%1 su %2").arg(count.written).arg(*count.total)
                                      : QString::number(count.written);
            m_y += labelled(count.name, value, draw);
        }

        // The number appears only when the first pass went through to its end; after a failure it
        // covers just the prices read before it.
        m_y += heading(prices > 0 && problem.isEmpty() ? QStringLiteral("Prezzi modificati (%1)").arg(prices)
                                                       : QStringLiteral("Prezzi modificati"),
                       draw);
        if (!problem.isEmpty())
            m_y += wrapped(m_textFont, 0, m_width, unreadable(problem), draw);
        else if (prices == 0)
            m_y += wrapped(m_textFont, 0, m_width, QStringLiteral("Nessun prezzo modificato."), draw);
        return m_y;
    }

    // Each column's left edge and width, with a gap before the next.
    template <typename Cell> void cells(Cell&& cell) const
    {
        // The gap is taken from the cell's width but not from the step to the next: on a page 1000
        // units wide, Tabella's cell is 210 less the gap and Chiave starts at 210.
        const qreal gap = 3 * m_point;
        qreal x = 0;
        for (const Column& column : Columns) {
            const qreal width = column.share * m_width;
            cell(column, x, width - gap);
            x += width;
        }
    }

    void columnHeads()
    {
        QPainter& p = m_painter;
        p.setFont(m_headFont);
        cells([&](const Column& column, qreal x, qreal width) {
            p.drawText(QRectF(x, m_y, width, m_rowHeight), column.alignment | Qt::AlignVCenter, column.head);
        });
        const qreal line = m_y + m_rowHeight + 1 * m_point;
        p.setPen(QPen(Qt::black, 0.5 * m_point));
        p.drawLine(QPointF(0, line), QPointF(m_width, line));
        p.setPen(QPen(Qt::black));
        // The same height that measure() subtracts before it counts the rows of a page.
        m_y += m_columnHeadHeight;
    }

    void row(const PriceChange& change)
    {
        QPainter& p = m_painter;
        p.setFont(m_rowFont);
        const std::array<const QString*, 5> texts{&change.table, &change.key, &change.field, &change.before,
                                                  &change.after};
        std::size_t i = 0;
        cells([&](const Column& column, qreal x, qreal width) {
            // Rows in a row mostly share their table and field: each is fitted to its column once.
            Cell& cell = m_cells[i];
            const QString& text = *texts[i++];
            // Compared with the text last drawn in this column, whose width is the same on every
            // row. The cache starts with both strings empty, so an empty first value is right
            // without being fitted.
            if (cell.text != text) {
                cell.text = text;
                cell.fitted = m_rowMetrics.elidedText(text, Qt::ElideRight, width);
            }
            p.drawText(QRectF(x, m_y, width, m_rowHeight), column.alignment | Qt::AlignVCenter, cell.fitted);
        });
        m_y += m_rowHeight;
    }

    QPainter& m_painter;
    QPagedPaintDevice& m_device;
    const RunReport& m_report;
    const qreal m_point; // one typographic point in the device's units
    const qreal m_width;
    const qreal m_height;
    const QFont m_companyFont;
    const QFont m_titleFont;
    const QFont m_labelFont;
    const QFont m_textFont;
    const QFont m_headingFont;
    const QFont m_headFont;
    const QFont m_rowFont;
    // Built from m_rowFont, so it must stay declared after it: members are initialised in the
    // order of declaration.
    const QFontMetricsF m_rowMetrics;
    qreal m_rowHeight = 0;
    qreal m_headerHeight = 0;
    qreal m_columnHeadHeight = 0;
    qreal m_y = 0;
    int m_page = 1;
    std::int64_t m_pageCount = 1;
    std::int64_t m_firstCapacity = 0;
    std::int64_t m_capacity = 1;
    bool m_deviceFailed = false;
    struct Cell {
        QString text;
        QString fitted; // elided to its column
    };
    std::array<Cell, Columns.size()> m_cells;
};

} // namespace

void paintRunSummary(QPagedPaintDevice& device, const RunReport& report)
{
    std::int64_t prices = 0;
    QString problem;
    // A price list that cannot be read does not stop the printing; the reason goes on to both
    // measure() and paint(), which must get the same arguments to agree on the layout.
    try {
        forEachChangedPrice(report, [&prices](const PriceChange&) { ++prices; });
    } catch (const StoreError& error) {
        problem = error.text();
    }

    QPainter painter;
    if (!painter.begin(&device))
        throw StoreError(
            QStringLiteral("Impossibile stampare il riepilogo: la stampante o il file scelto non "
                           "si può scrivere."));
    SummaryPages pages(painter, device, report);
    pages.measure(prices, problem);
    pages.paint(prices, problem);
    // Ended by hand because the destructor would end the painting without telling whether it
    // succeeded.
    if (!painter.end())
        throw StoreError(QStringLiteral("Impossibile stampare il riepilogo: la stampa non si è conclusa."));
}

} // namespace sostavo

#include "ui/SummaryPainter.h"

#include "data/Errors.h"
#include "data/YieldHook.h"
#include "run/Move.h"
#include "run/RunRecord.h"
#include "run/RunReport.h"
#include "run/RunTotals.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>
#include <QPrinter>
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

const std::array<Column, 5> PriceColumns{{
    {QStringLiteral("Tabella"), 0.21, Qt::AlignLeft},
    {QStringLiteral("Chiave"), 0.27, Qt::AlignLeft},
    {QStringLiteral("Campo"), 0.20, Qt::AlignLeft},
    {QStringLiteral("Prima"), 0.16, Qt::AlignRight},
    {QStringLiteral("Dopo"), 0.16, Qt::AlignRight},
}};

const std::array<Column, 6> CountColumns{{
    {QStringLiteral("Tabella"), 0.28, Qt::AlignLeft},
    {QStringLiteral("Record trattati"), 0.11, Qt::AlignRight},
    {QStringLiteral("Record modificati"), 0.11, Qt::AlignRight},
    {QStringLiteral("Record nella tabella"), 0.12, Qt::AlignRight},
    {QStringLiteral("Totale ivato prima"), 0.19, Qt::AlignRight},
    {QStringLiteral("Totale ivato dopo"), 0.19, Qt::AlignRight},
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

// A count as the summary writes it: "2.000.000".
QString countText(std::int64_t count)
{
    return italianNumber(QString::number(count));
}

// The painting was stopped by the one watching it.
struct Stopped {
};

// Where everything goes, in the device's units. The same code lays the pages out when they are
// counted (no painter) and when they are painted, so that both find the same page breaks.
class SummaryPages
{
  public:
    SummaryPages(QPagedPaintDevice& device, const SummaryContent& content, QPainter* painter)
        : m_painter(painter), m_device(device), m_content(content), m_report(content.report),
          m_moves(RunRecord::fromJson(content.report.run.details).moves),
          m_point(device.logicalDpiY() / 72.0), m_width(device.width()), m_height(device.height()),
          m_companyFont(font(13, true)), m_titleFont(font(10)), m_labelFont(font(9.5, true)),
          m_textFont(font(9.5)), m_headingFont(font(11, true)), m_headFont(font(8.5, true)),
          m_rowFont(font(8.5)), m_noteFont(font(8)), m_rowMetrics(m_rowFont, &device)
    {
        m_rowHeight = m_rowMetrics.lineSpacing() * 1.2;
        m_headerHeight =
            metrics(m_companyFont).lineSpacing() + metrics(m_titleFont).lineSpacing() + 10 * m_point;
        m_columnHeadHeight = m_rowHeight + 3 * m_point;
        qreal countHead = 0;
        cells(CountColumns, [&](const Column& column, qreal x, qreal width) {
            countHead = std::max(countHead, wrapped(m_headFont, x, width, column.head, false));
        });
        m_countHeadHeight = countHead + 3 * m_point;
    }

    // Lays the pages out, painting them when there is a painter; the pages they took.
    std::int64_t layOut(std::int64_t pageCount,
                        const std::function<bool(std::int64_t page, std::int64_t pages)>& pageDone)
    {
        m_pageCount = pageCount;
        m_pageDone = pageDone;
        m_page = 1;
        header();
        for (const auto& [label, value] : m_report.facts)
            block([&](bool draw) { return labelled(label, value, draw); });
        counts();
        prices();
        if (m_painter && m_pageDone)
            (void)m_pageDone(m_page, m_pageCount);
        return m_page;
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
        if (m_painter) {
            if (m_pageDone && !m_pageDone(m_page, m_pageCount))
                throw Stopped{};
            if (!m_device.newPage()) {
                m_deviceFailed = true;
                throw StoreError(
                    QStringLiteral("Impossibile stampare il riepilogo: la pagina %1 non si può aggiungere.")
                        .arg(m_page + 1));
            }
        }
        ++m_page;
        header();
    }

    // A new page unless height still fits on this one.
    void room(qreal height)
    {
        if (m_y + height > m_height)
            newPage();
    }

    // Something of the height part(false) tells, kept whole on one page, then painted.
    template <typename Part> void block(Part&& part)
    {
        const qreal height = part(false);
        room(height);
        if (m_painter)
            part(true);
        m_y += height;
    }

    void header()
    {
        m_y = m_headerHeight;
        if (!m_painter)
            return;
        QPainter& p = *m_painter;
        qreal y = 0;
        p.setFont(m_companyFont);
        const QFontMetricsF company = metrics(m_companyFont);
        p.drawText(QRectF(0, y, m_width, company.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                   company.elidedText(m_report.company, Qt::ElideRight, m_width));
        y += company.lineSpacing();

        p.setFont(m_titleFont);
        const QFontMetricsF title = metrics(m_titleFont);
        const QString pageText = QStringLiteral("Pagina %1 di %2").arg(m_page).arg(m_pageCount);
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
    }

    // Text wrapped within [x, x + width) from m_y down, between words where it can, anywhere in a
    // word too long for a line (a folder's path); its height.
    qreal wrapped(const QFont& f, qreal x, qreal width, const QString& text, bool draw,
                  Qt::Alignment alignment = Qt::AlignLeft)
    {
        QTextLayout layout(text, f, &m_device);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setAlignment(alignment);
        layout.setTextOption(option);
        qreal height = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout.endLayout();
        if (draw && m_painter)
            layout.draw(m_painter, QPointF(x, m_y));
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

    // A heading with room above and below it, kept on the page of what follows it (follows high).
    void heading(const QString& text, qreal follows)
    {
        const qreal above = 8 * m_point;
        const qreal height = wrapped(m_headingFont, 0, m_width, text, false) + 4 * m_point;
        room(above + height + follows);
        if (m_y > m_headerHeight)
            m_y += above;
        if (m_painter) {
            const qreal y = m_y;
            wrapped(m_headingFont, 0, m_width, text, true);
            m_y = y;
        }
        m_y += height;
    }

    // Each column's left edge and width, with a gap before the next.
    template <std::size_t N, typename Cell>
    void cells(const std::array<Column, N>& columns, Cell&& cell) const
    {
        const qreal gap = 3 * m_point;
        qreal x = 0;
        for (const Column& column : columns) {
            const qreal width = column.share * m_width;
            cell(column, x, width - gap);
            x += width;
        }
    }

    void underline(qreal y)
    {
        m_painter->setPen(QPen(Qt::black, 0.5 * m_point));
        m_painter->drawLine(QPointF(0, y), QPointF(m_width, y));
        m_painter->setPen(QPen(Qt::black));
    }

    // The records per table: the heads, a line per table and, in a run of several moves, a line
    // per move under each table the run changed; then what the columns mean.
    void counts()
    {
        heading(QStringLiteral("Record trattati e modificati per tabella"), m_countHeadHeight + m_rowHeight);
        countHeads();
        const bool several = m_moves.size() > 1;
        if (m_report.counts.empty())
            countRow(
                {QStringLiteral("Nessuna tabella"), QString(), QString(), QString(), QString(), QString()});
        for (const RunReport::TableCount& count : m_report.counts) {
            const TableChanges* changes = nullptr;
            if (m_content.totals) {
                const auto found = m_content.totals->tables.find(count.file);
                if (found != m_content.totals->tables.end())
                    changes = &found->second;
            }
            const auto gross = [&](const ChangedRecords* records, bool after) {
                if (!m_content.totals)
                    return QStringLiteral("—");
                if (!records || records->grossPrices == 0)
                    return QString();
                return (after ? records->grossAfter : records->grossBefore).text();
            };
            const ChangedRecords* all = changes ? &changes->all : nullptr;
            countRow({count.name, count.handled ? countText(*count.handled) : QStringLiteral("—"),
                      countText(count.written), count.total ? countText(*count.total) : QStringLiteral("—"),
                      gross(all, false), gross(all, true)});
            if (!several || !changes || changes->perMove.size() != m_moves.size())
                continue;
            // The journal counts the records handled per table only. A record is changed only
            // where it was handled: when the table's changed records, all put under a pair, are
            // as many as it handled, every handled record changed, and each pair handled the
            // records it changed.
            const bool allChanged =
                count.handled && changes->unattributed.records == 0 && *count.handled == changes->all.records;
            const auto part = [&](const QString& label, const ChangedRecords& records) {
                countRow({QStringLiteral("    ") + label,
                          allChanged ? countText(records.records) : QStringLiteral("—"),
                          countText(records.records), QString(), gross(&records, false),
                          gross(&records, true)});
            };
            for (std::size_t i = 0; i < m_moves.size(); ++i)
                part(moveText(m_moves[i], QStringLiteral(" → ")), changes->perMove[i]);
            if (changes->unattributed.records > 0)
                part(QStringLiteral("non attribuiti a una sola coppia"), changes->unattributed);
        }
        QString note = QStringLiteral(
            "Record trattati: quelli che l'elaborazione ha percorso, come li conta il riepilogo della "
            "finestra (per i listini clienti anche le righe il cui articolo aveva già il nuovo codice). "
            "Record modificati: quelli i cui dati sono cambiati. Totali ivati: la somma degli importi "
            "IVATI modificati, prima e dopo l'elaborazione. Il trattino indica un dato che il giornale "
            "delle modifiche non registra, o che non si può più leggere.");
        if (several)
            note += QStringLiteral(" Per coppia di codici il giornale registra i record modificati, non "
                                   "quelli trattati: questi si danno solo dove ogni record trattato della "
                                   "tabella è stato modificato.");
        m_y += 3 * m_point;
        block([&](bool draw) { return wrapped(m_noteFont, 0, m_width, note, draw); });
    }

    void countHeads()
    {
        if (m_painter) {
            m_painter->setFont(m_headFont);
            cells(CountColumns, [&](const Column& column, qreal x, qreal width) {
                const qreal height = wrapped(m_headFont, x, width, column.head, false, column.alignment);
                const qreal y = m_y;
                m_y += m_countHeadHeight - 3 * m_point - height; // heads sit on their line
                wrapped(m_headFont, x, width, column.head, true, column.alignment);
                m_y = y;
            });
            underline(m_y + m_countHeadHeight - 2 * m_point);
        }
        m_y += m_countHeadHeight;
    }

    void countRow(const std::array<QString, CountColumns.size()>& texts)
    {
        if (m_y + m_rowHeight > m_height) {
            newPage();
            countHeads();
        }
        if (m_painter) {
            m_painter->setFont(m_rowFont);
            std::size_t i = 0;
            cells(CountColumns, [&](const Column& column, qreal x, qreal width) {
                m_painter->drawText(QRectF(x, m_y, width, m_rowHeight), column.alignment | Qt::AlignVCenter,
                                    m_rowMetrics.elidedText(texts[i++], Qt::ElideRight, width));
            });
        }
        m_y += m_rowHeight;
    }

    // Rows of the price table that fit below m_y, under its column heads.
    std::int64_t priceCapacity() const
    {
        return std::max<std::int64_t>(
            1, static_cast<std::int64_t>((m_height - m_y - m_columnHeadHeight) / m_rowHeight));
    }

    void prices()
    {
        const std::int64_t prices = m_content.totals ? m_content.totals->prices : 0;
        const QString& problem = m_content.problem;
        const bool listed = prices > 0 && problem.isEmpty() && m_content.withPrices;
        const qreal follows = listed ? m_columnHeadHeight + m_rowHeight : metrics(m_textFont).lineSpacing();
        heading(prices > 0 && problem.isEmpty()
                    ? QStringLiteral("Prezzi modificati (%1)").arg(countText(prices))
                    : QStringLiteral("Prezzi modificati"),
                follows);
        const auto say = [&](const QString& text) {
            block([&](bool draw) { return wrapped(m_textFont, 0, m_width, text, draw); });
        };
        if (!problem.isEmpty())
            return say(unreadable(problem));
        if (prices == 0)
            return say(QStringLiteral("Nessun prezzo modificato."));
        if (!listed)
            return say(
                QStringLiteral("L'elenco dei prezzi modificati non fa parte di questa stampa: lo si può "
                               "scegliere all'inizio della stampa del riepilogo."));

        room(m_columnHeadHeight + m_rowHeight);
        std::int64_t capacity = priceCapacity();
        if (!m_painter) {
            // Counted, not walked: the rows that fit on this page, then full pages.
            if (prices > capacity) {
                m_y = m_headerHeight;
                const std::int64_t full = priceCapacity();
                m_page += (prices - capacity + full - 1) / full;
            }
            return;
        }
        columnHeads();
        std::int64_t onPage = 0;
        // The window gets its turns (YieldHook.h) while a long list is painted.
        YieldEvery yields(256);
        try {
            forEachChangedPrice(m_report, [&](const PriceChange& change) {
                yields.step();
                if (onPage == capacity) {
                    newPage();
                    capacity = priceCapacity();
                    columnHeads();
                    onPage = 0;
                }
                row(change);
                ++onPage;
            });
        } catch (const StoreError& error) {
            if (m_deviceFailed)
                throw;
            // The tables changed since they were counted: what was printed stands, the rest is said.
            m_y += m_rowHeight;
            say(unreadable(error.text()));
        }
    }

    void columnHeads()
    {
        QPainter& p = *m_painter;
        p.setFont(m_headFont);
        cells(PriceColumns, [&](const Column& column, qreal x, qreal width) {
            p.drawText(QRectF(x, m_y, width, m_rowHeight), column.alignment | Qt::AlignVCenter, column.head);
        });
        underline(m_y + m_rowHeight + 1 * m_point);
        m_y += m_columnHeadHeight;
    }

    void row(const PriceChange& change)
    {
        QPainter& p = *m_painter;
        p.setFont(m_rowFont);
        const std::array<const QString*, 5> texts{&change.table, &change.key, &change.field, &change.before,
                                                  &change.after};
        std::size_t i = 0;
        cells(PriceColumns, [&](const Column& column, qreal x, qreal width) {
            // Rows in a row mostly share their table and field: each is fitted to its column once.
            Cell& cell = m_cells[i];
            const QString& text = *texts[i++];
            if (cell.text != text) {
                cell.text = text;
                cell.fitted = m_rowMetrics.elidedText(text, Qt::ElideRight, width);
            }
            p.drawText(QRectF(x, m_y, width, m_rowHeight), column.alignment | Qt::AlignVCenter, cell.fitted);
        });
        m_y += m_rowHeight;
    }

    QPainter* m_painter; // none while the pages are counted
    QPagedPaintDevice& m_device;
    const SummaryContent& m_content;
    const RunReport& m_report;
    const std::vector<Move> m_moves;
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
    const QFont m_noteFont;
    const QFontMetricsF m_rowMetrics;
    qreal m_rowHeight = 0;
    qreal m_headerHeight = 0;
    qreal m_columnHeadHeight = 0;
    qreal m_countHeadHeight = 0;
    qreal m_y = 0;
    std::int64_t m_page = 1;
    std::int64_t m_pageCount = 1;
    std::function<bool(std::int64_t, std::int64_t)> m_pageDone;
    bool m_deviceFailed = false;
    struct Cell {
        QString text;
        QString fitted; // elided to its column
    };
    std::array<Cell, PriceColumns.size()> m_cells;
};

} // namespace

std::int64_t summaryPageCount(QPagedPaintDevice& device, const SummaryContent& content)
{
    return SummaryPages(device, content, nullptr).layOut(1, {});
}

bool paintRunSummary(QPagedPaintDevice& device, const SummaryContent& content,
                     const std::function<bool(std::int64_t page, std::int64_t pages)>& pageDone)
{
    const std::int64_t pages = summaryPageCount(device, content);
    QPainter painter;
    if (!painter.begin(&device))
        throw StoreError(
            QStringLiteral("Impossibile stampare il riepilogo: la stampante o il file scelto non "
                           "si può scrivere."));
    bool finished = true;
    try {
        SummaryPages(device, content, &painter).layOut(pages, pageDone);
    } catch (const Stopped&) {
        // A job sent to a printer is called off; the pages of a file are thrown away by the caller.
        if (auto* printer = dynamic_cast<QPrinter*>(&device);
            printer && printer->outputFormat() == QPrinter::NativeFormat)
            printer->abort();
        finished = false;
    }
    if (!painter.end() && finished)
        throw StoreError(QStringLiteral("Impossibile stampare il riepilogo: la stampa non si è conclusa."));
    return finished;
}

} // namespace sostavo

/*
 * Shows the changes of a run in a modal window and lets the user save them or, in a preview, ask
 * for the real run. The constructor builds the widgets from top to bottom and fills the counts;
 * the notes and list outcomes stay hidden until their show methods are called with something to
 * say. Typing in the filter restarts a timer, the timer passes the text to the model, and the
 * model's signals bring showCount back to refresh the status text. The change rows are shared with
 * the model and read, not altered, here. Export works from those rows, not from the view.
 */
#include "ui/ChangesDialog.h"
#include "ui/UserFolders.h"

#include "data/changes/ChangeListTarget.h"
#include "data/values/NumberText.h"
#include "ui/ChangeTableModel.h"
#include "ui/ErrorBox.h"
#include "ui/Prompter.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace sostavo
{

namespace
{

// These texts are both what the file chooser offers and what exportList compares the chosen filter
// with, so the same constants must serve both uses.
const QString TsvFilter = QStringLiteral("Testo separato da tabulazioni (*.tsv)");
const QString CsvFilter = QStringLiteral("CSV per foglio di calcolo, separatore \";\" (*.csv)");

QString number(std::int64_t value)
{
    return numbertext::countText(value);
}

// Table file names, in any letter case, each once.
struct CaseLess {
    // As the map's ordering this also decides equality: two names of which neither sorts before
    // the other are one key. "Listini" and "LISTINI" thus share a line, shown in the spelling that
    // was inserted first.
    bool operator()(const QString& a, const QString& b) const
    {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    }
};

// The order is that of the heading labels in showTableCounts. CountColumns comes last so that its
// value is the number of columns.
enum CountColumn { TableColumn, HandledColumn, ChangedColumn, TotalColumn, CountColumns };

// The widest a column of the change list grows to fit its texts; a longer text is cut, whole in
// its tooltip.
constexpr int WidestColumn = 480;
// The rows across the whole list whose texts size the columns, and the room a cell's text leaves
// at its sides.
constexpr std::int64_t SampledRows = 2000;
// Added to the bare text width measured in sizeColumns; the width from resizeColumnToContents
// already includes the view's own margins.
constexpr int CellPadding = 12;

// The flags leave out editing. The caller must hand the item to a table with setItem, which takes
// ownership of it.
QTableWidgetItem* cell(const QString& text, bool right = false)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (right)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

// The rows parameter is moved into m_rows, so the body must use the member; the parameter is empty
// by then. The prompter is kept as a reference and must outlive the dialog. The steps below depend
// on order: showTableCounts needs m_counts, sizeColumns needs the view with its model set, and
// showCount needs both the model and the status label.
ChangesDialog::ChangesDialog(Kind kind, const QString& title, std::shared_ptr<const ChangeRows> rows,
                             const TableCounts& counts, const QString& dataFolder, Prompter& prompter,
                             QWidget* parent)
    : QDialog(parent), m_kind(kind), m_rows(std::move(rows)), m_dataFolder(dataFolder), m_prompter(prompter)
{
    setObjectName(kind == Kind::Preview ? QStringLiteral("Anteprima") : QStringLiteral("Modifiche"));
    setWindowTitle(title);
    setModal(true);
    resize(900, 600);

    auto* layout = new QVBoxLayout(this);

    // What a preview is: the counts and the list say what the run would do.
    if (kind == Kind::Preview) {
        auto* note = new QLabel(QStringLiteral("Anteprima: nessuna tabella è stata modificata. I numeri e "
                                               "l'elenco dicono che cosa farebbe l'elaborazione."),
                                this);
        note->setObjectName(QStringLiteral("NotaAnteprima"));
        note->setWordWrap(true);
        layout->addWidget(note);
    }

    // Records per table: those the run's sections handled, those changed, those in the table.
    m_counts = new QTableWidget(this);
    m_counts->setObjectName(QStringLiteral("ConteggioTabelle"));
    showTableCounts(counts);
    layout->addWidget(m_counts);

    m_lists = new QPlainTextEdit(this);
    m_lists->setObjectName(QStringLiteral("EsitoElenchi"));
    m_lists->setReadOnly(true);
    m_lists->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Eight lines of text plus the frame and a few spare pixels. With a fixed height a long list
    // scrolls inside its box instead of taking room from the change table.
    m_lists->setFixedHeight(8 * m_lists->fontMetrics().lineSpacing() + 2 * m_lists->frameWidth() + 8);
    m_lists->hide();
    layout->addWidget(m_lists);

    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName(QStringLiteral("RecordDaCorreggere"));
    m_notes->setReadOnly(true);
    m_notes->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_notes->setFixedHeight(8 * m_notes->fontMetrics().lineSpacing() + 2 * m_notes->frameWidth() + 8);
    m_notes->hide();
    layout->addWidget(m_notes);

    auto* filterRow = new QHBoxLayout;
    auto* filterLabel = new QLabel(QStringLiteral("&Filtro:"), this);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("Filtro"));
    m_filter->setPlaceholderText(QStringLiteral("testo da cercare in tabella, chiave, campo o valori"));
    m_filter->setClearButtonEnabled(true);
    filterLabel->setBuddy(m_filter);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatoElenco"));
    // Room for a long count is reserved from the start, so the filter field beside it keeps its
    // width while the numbers change.
    m_status->setMinimumWidth(
        m_status->fontMetrics().horizontalAdvance(QStringLiteral("9.999.999 di 9.999.999 campi modificati")) +
        8);
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(m_filter, 1);
    filterRow->addWidget(m_status);
    layout->addLayout(filterRow);

    m_model = new ChangeTableModel(m_rows, this);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("ElencoModifiche"));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Fixed row heights spare the view from measuring cell texts to size its rows, which matters
    // with a very long list.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    // Must come before setSortingEnabled, which sorts at once by whichever column the indicator
    // names. With -1 no column is named and the list opens in its own order.
    m_view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Lets further clicks on a heading remove the indicator, which asks the model to sort by
    // column -1 again.
    m_view->horizontalHeader()->setSortIndicatorClearable(true);
    m_view->setSortingEnabled(true);
    m_view->setWordWrap(false);
    m_view->horizontalHeader()->setStretchLastSection(true);
    sizeColumns();
    layout->addWidget(m_view, 1);

    // The filter follows the typing once it pauses.
    m_filterDelay = new QTimer(this);
    // Starting a running timer begins its wait again. Three letters typed 100 ms apart therefore
    // cause one filtering, 250 ms after the last, rather than three.
    m_filterDelay->setSingleShot(true);
    m_filterDelay->setInterval(250);
    connect(m_filter, &QLineEdit::textChanged, m_filterDelay, qOverload<>(&QTimer::start));
    connect(m_filterDelay, &QTimer::timeout, this, [this] { m_model->setFilterText(m_filter->text()); });
    // The signal's argument is ignored: showCount asks the model for its state, so it can be
    // called at any moment once the widgets exist.
    connect(m_model, &ChangeTableModel::busyChanged, this, [this] { showCount(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { showCount(); });

    auto* buttons = new QDialogButtonBox(this);
    auto* exportButton = buttons->addButton(QStringLiteral("Esporta…"), QDialogButtonBox::ActionRole);
    exportButton->setObjectName(QStringLiteral("Esporta"));
    connect(exportButton, &QPushButton::clicked, this, [this] { exportList(); });
    if (kind == Kind::Preview) {
        auto* run = buttons->addButton(QStringLiteral("Esegui"), QDialogButtonBox::AcceptRole);
        run->setObjectName(QStringLiteral("Esegui"));
        // With no changed field there is nothing to run. showRecordNotes can disable the button
        // later for another reason.
        run->setEnabled(m_rows->size() > 0);
        m_run = run;
        connect(run, &QPushButton::clicked, this, [this] {
            // Set before accept, because accept ends the dialog and whoever waits for that may
            // read runRequested straight away.
            m_runRequested = true;
            accept();
        });
    }
    auto* close = buttons->addButton(QStringLiteral("Chiudi"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("Chiudi"));
    // Without an explicit default the button box makes its first accept button the default when
    // shown, which in a preview is "Esegui": Enter could then start the real run.
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);

    showCount();
}

ChangesDialog::~ChangesDialog() = default;

// Merges three sources by table name, so a table found in just one of them still gets a line. It
// reads m_rows as well as counts.
void ChangesDialog::showTableCounts(const TableCounts& counts)
{
    // An absent handled or total count means "not known" and is shown blank, while changed starts
    // from 0 because a table without changed records really has none.
    struct Line {
        std::int64_t changed = 0;
        std::optional<std::int64_t> handled;
        std::optional<std::int64_t> total;
    };
    // Changed records are added up, so two spellings of one table in the rows give their sum; the
    // handled and total counts are simply set.
    std::map<QString, Line, CaseLess> lines;
    for (const auto& [table, records] : m_rows->recordsPerTable())
        lines[table].changed += records;
    for (const auto& [table, records] : counts.handled)
        lines[table].handled = records;
    for (const auto& [table, records] : counts.totals)
        lines[table].total = records;

    m_counts->setColumnCount(CountColumns);
    m_counts->setHorizontalHeaderLabels({QStringLiteral("Tabella"), QStringLiteral("Record trattati"),
                                         QStringLiteral("Record modificati"),
                                         QStringLiteral("Record nella tabella")});
    m_counts->horizontalHeaderItem(HandledColumn)
        ->setToolTip(QStringLiteral("I record che l'elaborazione tratta, come li conta il Riepilogo della "
                                    "finestra: per i listini, le righe degli articoli del codice, anche "
                                    "quelle che hanno già la nuova aliquota"));
    m_counts->horizontalHeaderItem(ChangedColumn)
        ->setToolTip(QStringLiteral("I record di cui cambia almeno un campo, ciascuno una volta"));
    // The rows must exist before the cells are set, since a table widget does not take an item
    // outside its range.
    m_counts->setRowCount(static_cast<int>(lines.size()));
    const auto text = [](const std::optional<std::int64_t>& count) {
        return count ? number(*count) : QString();
    };
    int row = 0;
    for (const auto& [table, line] : lines) {
        m_counts->setItem(row, TableColumn, cell(table));
        m_counts->setItem(row, HandledColumn, cell(text(line.handled), true));
        m_counts->setItem(row, ChangedColumn, cell(number(line.changed), true));
        m_counts->setItem(row, TotalColumn, cell(text(line.total), true));
        ++row;
    }
    m_counts->verticalHeader()->hide();
    m_counts->verticalHeader()->setDefaultSectionSize(m_counts->fontMetrics().height() + 6);
    m_counts->horizontalHeader()->setSectionResizeMode(TableColumn, QHeaderView::Stretch);
    for (const int column : {HandledColumn, ChangedColumn, TotalColumn})
        m_counts->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    m_counts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Exactly the heading, the rows and the frame, so that all tables show without scrolling. With
    // no tables the height of one row is kept.
    m_counts->setFixedHeight(m_counts->horizontalHeader()->sizeHint().height() +
                             std::max(1, m_counts->rowCount()) *
                                 m_counts->verticalHeader()->defaultSectionSize() +
                             2 * m_counts->frameWidth());
}

void ChangesDialog::sizeColumns()
{
    // Each column as wide as its heading and the texts of the rows at hand, the last one taking
    // what is left: no heading is clipped, no key cut short.
    int needed = m_view->verticalHeader()->sizeHint().width() +
                 m_view->verticalScrollBar()->sizeHint().width() + 2 * m_view->frameWidth();
    // The rows at hand are the first of a long list, often of one table only: the names, keys and
    // fields of rows taken across the whole list count too (a price list's keys are the longest).
    const std::int64_t step = std::max<std::int64_t>(1, m_rows->size() / SampledRows);
    // A list of 1,000,000 rows gives a step of 500 and 2000 measured rows. The division rounds
    // down, so 3999 rows give a step of 1 and are all measured: the sample stays below twice
    // SampledRows.
    for (int column = 0; column < ChangeRows::ColumnCount; ++column) {
        m_view->resizeColumnToContents(column);
        int width = m_view->columnWidth(column);
        // The two value columns are left out of the sampling and keep the width found by
        // resizeColumnToContents, up to the limit below.
        if (column == ChangeRows::Table || column == ChangeRows::Key || column == ChangeRows::Field)
            for (std::int64_t row = 0; row < m_rows->size(); row += step)
                width = std::max(width, m_view->fontMetrics().horizontalAdvance(m_rows->text(row, column)) +
                                            CellPadding);
        m_view->setColumnWidth(column, std::min(WidestColumn, width));
        needed += m_view->columnWidth(column);
    }
    // The dialog as wide as the columns need, within the screen: no sideways scrolling for the
    // new values.
    const QMargins margins = layout()->contentsMargins();
    // The dialog's own margins are added to what the columns need, then the sum is held to nine
    // tenths of the usable screen width: at most 1728 on a screen of 1920.
    int widest = needed + margins.left() + margins.right();
    if (const QScreen* shown = screen())
        widest = std::min(widest, shown->availableGeometry().width() * 9 / 10);
    // The larger of the two widths is taken, so short columns do not shrink the dialog below the
    // width it already has.
    resize(std::max(width(), widest), height());
}

void ChangesDialog::showCount()
{
    // While the model works, its matching rows still belong to the old order, so no count is shown
    // until the result is in.
    if (m_model->isBusy()) {
        m_status->setText(QStringLiteral("Ordinamento in corso…"));
        return;
    }
    // The empty list is tested first: there 0 equals 0 and the "all shown" text would win. A
    // filter that matches 120 of 5000 rows gives the text with both numbers, and one that matches
    // none still does, starting with 0.
    const std::int64_t shown = m_model->matchingRows();
    if (m_rows->size() == 0)
        m_status->setText(m_kind == Kind::Preview ? QStringLiteral("Nessun record da modificare.")
                                                  : QStringLiteral("Nessuna modifica."));
    else if (shown == m_rows->size())
        m_status->setText(QStringLiteral("%1 campi modificati").arg(number(shown)));
    else
        m_status->setText(
            QStringLiteral("%1 di %2 campi modificati").arg(number(shown), number(m_rows->size())));
}

void ChangesDialog::showListOutcomes(const QStringList& lines)
{
    // Each call replaces the earlier text, and an empty list hides the box again.
    m_lists->setPlainText(lines.join(u'\n'));
    m_lists->setVisible(!lines.isEmpty());
}

void ChangesDialog::showRecordNotes(const std::vector<RecordNote>& exceptions,
                                    const std::vector<RecordNote>& skipped)
{
    // Both groups are gathered into one text, the records that stop the run first, each under its
    // own heading line.
    QStringList lines;
    if (!exceptions.empty()) {
        lines << (exceptions.size() == 1
                      ? QStringLiteral(
                            "1 record fermerebbe l'elaborazione: correggerlo e ripetere l'anteprima.")
                      : QStringLiteral("%1 record fermerebbero l'elaborazione: correggerli e ripetere "
                                       "l'anteprima.")
                            .arg(number(static_cast<std::int64_t>(exceptions.size()))));
        // simplified turns line breaks inside an error into single spaces, so that the error does
        // not spread over several lines.
        for (const RecordNote& note : exceptions)
            lines << note.placeText() + u' ' + note.error.simplified();
    }
    if (!skipped.empty()) {
        // The blank line separates the two groups and is left out when the skipped records stand
        // alone.
        if (!lines.isEmpty())
            lines << QString();
        lines << QStringLiteral("%1 record senza prezzo IVATO resterebbero invariati:")
                     .arg(number(static_cast<std::int64_t>(skipped.size())));
        for (const RecordNote& note : skipped)
            lines << note.placeText();
    }
    m_notes->setPlainText(lines.join(u'\n'));
    m_notes->setVisible(!lines.isEmpty());
    // m_run is null unless the dialog is a preview. Skipped records alone do not disable the
    // button, since they do not stop the run.
    if (m_run && !exceptions.empty()) {
        m_run->setEnabled(false);
        m_run->setToolTip(QStringLiteral("Prima correggere i record elencati: l'elaborazione si fermerebbe"));
    }
}

// Saves the whole change list: the filter and the sort order belong to the model, which is not
// consulted here. Each early return ends the export and leaves the dialog open.
void ChangesDialog::exportList()
{
    runHandler(m_prompter, this, [this] {
        // Goes in as the filter to preselect and comes back as the one chosen, which then decides
        // the format.
        QString filter = TsvFilter;
        const QString start = QDir(documentsFolder()).filePath(QStringLiteral("modifiche.tsv"));
        QString path = m_prompter.chooseSaveFile(this, QStringLiteral("Esporta le modifiche"), start,
                                                 {TsvFilter, CsvFilter}, &filter);
        if (path.isEmpty())
            return;
        const bool csv = filter == CsvFilter;
        // An extension is added only when the name has none: "modifiche" becomes "modifiche.csv"
        // under the CSV filter, while "modifiche.txt" is kept and its content still follows the
        // filter.
        if (QFileInfo(path).suffix().isEmpty())
            path += csv ? QStringLiteral(".csv") : QStringLiteral(".tsv");
        // Checked after the extension is added, so that the test sees the path really written to.
        // A text that is not empty is the reason for refusing.
        if (const QString problem = changeListTargetProblem(path, m_dataFolder); !problem.isEmpty()) {
            m_prompter.showRefusal(this, problem);
            return;
        }
        // Written whole beside the file, then put in its place: a failed export leaves it as it was.
        QSaveFile file(path);
        // The steps run in this order and the first failure skips the rest. Without a commit the
        // QSaveFile discards its temporary file when it goes out of scope.
        if (!file.open(QIODevice::WriteOnly) ||
            !(csv ? writeChangeRowsCsv(*m_rows, file) : writeChangeRowsTsv(*m_rows, file)) ||
            !file.commit()) {
            m_prompter.showRefusal(this, QStringLiteral("Esportazione in \"%1\" non riuscita: %2.")
                                             .arg(QDir::toNativeSeparators(path), file.errorString()));
            return;
        }
        m_prompter.showInformation(this,
                                   QStringLiteral("Elenco delle modifiche (%1 righe) salvato in \"%2\".")
                                       .arg(number(m_rows->size()), QDir::toNativeSeparators(path)));
    });
}

} // namespace sostavo

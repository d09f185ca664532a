#include "ui/ChangesDialog.h"
#include "ui/UserFolders.h"

#include "data/ChangeListTarget.h"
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
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace sostavo
{

namespace
{

const QString TsvFilter = QStringLiteral("Testo separato da tabulazioni (*.tsv)");
const QString CsvFilter = QStringLiteral("CSV per foglio di calcolo, separatore \";\" (*.csv)");

QString number(std::int64_t value)
{
    return QLocale(QLocale::Italian, QLocale::Italy).toString(static_cast<qlonglong>(value));
}

QTableWidgetItem* cell(const QString& text, bool right = false)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (right)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

ChangesDialog::ChangesDialog(Kind kind, const QString& title, std::shared_ptr<const ChangeRows> rows,
                             const std::map<QString, std::int64_t>& totals, const QString& dataFolder,
                             Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_kind(kind), m_rows(std::move(rows)), m_dataFolder(dataFolder), m_prompter(prompter)
{
    setObjectName(kind == Kind::Preview ? QStringLiteral("Anteprima") : QStringLiteral("Modifiche"));
    setWindowTitle(title);
    setModal(true);
    resize(900, 600);

    auto* layout = new QVBoxLayout(this);

    // Records per table: those that would change (or changed) and those in the table.
    m_counts = new QTableWidget(this);
    m_counts->setObjectName(QStringLiteral("ConteggioTabelle"));
    m_counts->setColumnCount(3);
    m_counts->setHorizontalHeaderLabels(
        {QStringLiteral("Tabella"),
         kind == Kind::Preview ? QStringLiteral("Record da modificare") : QStringLiteral("Record modificati"),
         QStringLiteral("Record nella tabella")});
    std::map<QString, std::int64_t> changed = m_rows->recordsPerTable();
    for (const auto& [table, total] : totals)
        changed.try_emplace(table, 0);
    m_counts->setRowCount(static_cast<int>(changed.size()));
    int row = 0;
    for (const auto& [table, records] : changed) {
        const auto total = totals.find(table);
        m_counts->setItem(row, 0, cell(table));
        m_counts->setItem(row, 1, cell(number(records), true));
        m_counts->setItem(row, 2, cell(total == totals.end() ? QString() : number(total->second), true));
        ++row;
    }
    m_counts->verticalHeader()->hide();
    m_counts->verticalHeader()->setDefaultSectionSize(m_counts->fontMetrics().height() + 6);
    m_counts->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_counts->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_counts->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_counts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_counts->setFixedHeight(m_counts->horizontalHeader()->sizeHint().height() +
                             std::max(1, m_counts->rowCount()) *
                                 m_counts->verticalHeader()->defaultSectionSize() +
                             2 * m_counts->frameWidth());
    layout->addWidget(m_counts);

    m_lists = new QPlainTextEdit(this);
    m_lists->setObjectName(QStringLiteral("EsitoElenchi"));
    m_lists->setReadOnly(true);
    m_lists->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_lists->setFixedHeight(8 * m_lists->fontMetrics().lineSpacing() + 2 * m_lists->frameWidth() + 8);
    m_lists->hide();
    layout->addWidget(m_lists);

    auto* filterRow = new QHBoxLayout;
    auto* filterLabel = new QLabel(QStringLiteral("&Filtro:"), this);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("Filtro"));
    m_filter->setPlaceholderText(QStringLiteral("testo da cercare in tabella, chiave, campo o valori"));
    m_filter->setClearButtonEnabled(true);
    filterLabel->setBuddy(m_filter);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatoElenco"));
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
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_view->horizontalHeader()->setSortIndicatorClearable(true);
    m_view->setSortingEnabled(true);
    m_view->setWordWrap(false);
    m_view->setColumnWidth(ChangeRows::Table, 150);
    m_view->setColumnWidth(ChangeRows::Key, 280);
    m_view->setColumnWidth(ChangeRows::Field, 140);
    m_view->setColumnWidth(ChangeRows::Before, 110);
    m_view->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_view, 1);

    // The filter follows the typing once it pauses.
    m_filterDelay = new QTimer(this);
    m_filterDelay->setSingleShot(true);
    m_filterDelay->setInterval(250);
    connect(m_filter, &QLineEdit::textChanged, m_filterDelay, qOverload<>(&QTimer::start));
    connect(m_filterDelay, &QTimer::timeout, this, [this] { m_model->setFilterText(m_filter->text()); });
    connect(m_model, &ChangeTableModel::busyChanged, this, [this] { showCount(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { showCount(); });

    auto* buttons = new QDialogButtonBox(this);
    auto* exportButton = buttons->addButton(QStringLiteral("Esporta…"), QDialogButtonBox::ActionRole);
    exportButton->setObjectName(QStringLiteral("Esporta"));
    connect(exportButton, &QPushButton::clicked, this, [this] { exportList(); });
    if (kind == Kind::Preview) {
        auto* run = buttons->addButton(QStringLiteral("Esegui"), QDialogButtonBox::AcceptRole);
        run->setObjectName(QStringLiteral("Esegui"));
        run->setEnabled(m_rows->size() > 0);
        connect(run, &QPushButton::clicked, this, [this] {
            m_runRequested = true;
            accept();
        });
    }
    auto* close = buttons->addButton(QStringLiteral("Chiudi"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("Chiudi"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);

    showCount();
}

ChangesDialog::~ChangesDialog() = default;

void ChangesDialog::showCount()
{
    if (m_model->isBusy()) {
        m_status->setText(QStringLiteral("Ordinamento in corso…"));
        return;
    }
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
    m_lists->setPlainText(lines.join(u'\n'));
    m_lists->setVisible(!lines.isEmpty());
}

void ChangesDialog::exportList()
{
    runHandler(m_prompter, this, [this] {
        QString filter = TsvFilter;
        const QString start = QDir(documentsFolder()).filePath(QStringLiteral("modifiche.tsv"));
        QString path = m_prompter.chooseSaveFile(this, QStringLiteral("Esporta le modifiche"), start,
                                                 {TsvFilter, CsvFilter}, &filter);
        if (path.isEmpty())
            return;
        const bool csv = filter == CsvFilter;
        if (QFileInfo(path).suffix().isEmpty())
            path += csv ? QStringLiteral(".csv") : QStringLiteral(".tsv");
        if (const QString problem = changeListTargetProblem(path, m_dataFolder); !problem.isEmpty()) {
            m_prompter.showRefusal(this, problem);
            return;
        }
        // Written whole beside the file, then put in its place: a failed export leaves it as it was.
        QSaveFile file(path);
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

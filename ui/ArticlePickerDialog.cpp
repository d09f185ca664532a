/*
 * Lets the user tick articles in a table that can be filtered and sorted, and returns the ticked
 * codes as a list. The constructor puts a filtering and sorting proxy over the tick model, ticks
 * what the current list already holds and wires the signals. Ticks live in the source model, so
 * narrowing or sorting the view leaves them alone, while the two tick buttons act on the rows the
 * proxy shows. A change of filter or of ticks rewrites the count label. chosen() reads the ticks
 * at the time of the call; an accepted dialog has at least one.
 */
#include "ui/ArticlePickerDialog.h"

#include "data/values/NumberText.h"

#include "ui/ArticleTickModel.h"
#include "ui/Prompter.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QVBoxLayout>

namespace sostavo
{

namespace
{

// One takes the singular; zero takes the plural, as in "0 articoli".
QString articlesWord(qsizetype count)
{
    return count == 1 ? QStringLiteral("articolo") : QStringLiteral("articoli");
}

} // namespace

ArticlePickerDialog::ArticlePickerDialog(const QString& vatCode, const ArticlesOfCode& articles,
                                         const std::optional<ArticleList>& current, Prompter& prompter,
                                         QWidget* parent)
    : QDialog(parent), m_prompter(prompter)
{
    setObjectName(QStringLiteral("ArticlePickerDialog"));
    setWindowTitle(QStringLiteral("Scegli articoli"));
    resize(680, 480);

    auto* intro = new QLabel(QStringLiteral("Articoli con codice IVA \"%1\": spuntare quelli a cui limitare "
                                            "la sostituzione del codice.")
                                 .arg(vatCode),
                             this);
    intro->setWordWrap(true);

    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("FiltroArticoli"));
    m_filter->setPlaceholderText(QStringLiteral("codice, descrizione o prezzo"));
    m_filter->setClearButtonEnabled(true);
    m_filter->installEventFilter(this);
    auto* filterLabel = new QLabel(QStringLiteral("&Filtro:"), this);
    filterLabel->setBuddy(m_filter);

    m_model = new ArticleTickModel(articles, this);
    m_shown = new ArticleFilterModel(this);
    m_shown->setSourceModel(m_model);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("ArticlesTable"));
    m_table->setModel(m_shown);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->setVisible(false);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* header = m_table->horizontalHeader();
    // Unsorted, the rows are in the order of the table; a third click on a column goes back to it.
    header->setSortIndicatorClearable(true);
    // Enabling sorting sorts at once by the indicator's column, so the indicator is cleared to -1
    // first; otherwise the table would open sorted.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    m_table->setSortingEnabled(true);
    bool described = false;
    // The header has sections only once the model is set, so this comes after setModel(). Columns
    // are told apart by kind because their positions shift when there is no description.
    for (int column = 0; column < m_model->columnCount(); ++column) {
        const bool description = m_model->columnKind(column) == ArticleTickModel::Column::Description;
        described = described || description;
        header->setSectionResizeMode(column,
                                     description ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    }
    if (!described)
        header->setSectionResizeMode(0, QHeaderView::Stretch);

    auto* tickAll = new QPushButton(QStringLiteral("&Spunta tutti i visibili"), this);
    tickAll->setObjectName(QStringLiteral("ButtonSpuntaVisibili"));
    auto* untickAll = new QPushButton(QStringLiteral("&Togli la spunta ai visibili"), this);
    untickAll->setObjectName(QStringLiteral("ButtonTogliSpunta"));
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("LabelSpuntati"));

    // Codes of the current list that no article under this code has: what OK keeps is only what
    // is ticked here, so the user is told they go.
    qsizetype missing = 0;
    if (current) {
        // Each code found is taken out of the set, so what stays in it has no row. With a list of
        // A, B, C and a table of A and C, two rows are ticked and missing is 1. A code repeated in
        // the list counts once.
        QSet<QString> listed(current->codes.cbegin(), current->codes.cend());
        std::vector<int> rows;
        for (int row = 0; row < m_model->rowCount(); ++row)
            if (listed.remove(m_model->code(row)))
                rows.push_back(row);
        // Nothing is connected to tickedChanged yet; the showCount() at the end of the constructor
        // picks these ticks up.
        m_model->setTicked(rows, true);
        missing = listed.size();
    }
    QLabel* missingNote = nullptr;
    if (missing > 0) {
        missingNote = new QLabel(
            QStringLiteral("%1 %2 dell'elenco attuale non %3 il codice IVA \"%4\": "
                           "con OK %5 dall'elenco.")
                .arg(missing)
                .arg(articlesWord(missing), missing == 1 ? QStringLiteral("ha") : QStringLiteral("hanno"),
                     vatCode, missing == 1 ? QStringLiteral("esce") : QStringLiteral("escono")),
            this);
        missingNote->setObjectName(QStringLiteral("LabelFuoriElenco"));
        missingNote->setWordWrap(true);
    }

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ButtonOK"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Annulla"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("ButtonAnnulla"));
    // A push button in a dialog is auto-default unless told otherwise, so Enter with the focus on
    // one of these would press it in place of OK.
    for (QPushButton* button : {tickAll, untickAll})
        button->setAutoDefault(false);

    auto* filterLine = new QHBoxLayout;
    filterLine->addWidget(filterLabel);
    filterLine->addWidget(m_filter, 1);
    auto* tickLine = new QHBoxLayout;
    tickLine->addWidget(tickAll);
    tickLine->addWidget(untickAll);
    tickLine->addStretch();
    tickLine->addWidget(m_count);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(filterLine);
    layout->addWidget(m_table, 1);
    layout->addLayout(tickLine);
    if (missingNote)
        layout->addWidget(missingNote);
    layout->addWidget(buttons);

    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Spaces around the text are dropped, so a filter of spaces alone shows every row. The
        // needle is set before the count, which reads the rows left.
        m_shown->setNeedle(text.trimmed());
        showCount();
    });
    connect(tickAll, &QPushButton::clicked, this, [this] { tickShown(true); });
    connect(untickAll, &QPushButton::clicked, this, [this] { tickShown(false); });
    connect(m_model, &ArticleTickModel::tickedChanged, this, [this] { showCount(); });
    // accept is virtual, so this connection reaches the override below and its check for an empty
    // choice.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    showCount();
    m_filter->setFocus();
}

ArticleList ArticlePickerDialog::chosen() const
{
    // Read from the source model, so ticked rows the filter hides are included and sorting the
    // view does not change the order.
    return {HandPickedSource, m_model->tickedCodes()};
}

void ArticlePickerDialog::accept()
{
    if (m_model->ticked() == 0) {
        m_prompter.showRefusal(this, QStringLiteral("Nessun articolo spuntato: spuntare almeno un articolo, "
                                                    "oppure premere Annulla per lasciare la sostituzione "
                                                    "com'era."));
        return;
    }
    QDialog::accept();
}

bool ArticlePickerDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the filter box goes to the rows it left, rather than pressing OK.
    if (watched == m_filter && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_table->setFocus();
            // A current row that survived the filter is kept; otherwise the first one shown is
            // taken, at column 0, where the tick box is. With no rows left only the focus moves.
            if (!m_table->currentIndex().isValid() && m_shown->rowCount() > 0)
                m_table->setCurrentIndex(m_shown->index(0, 0));
            // Reporting the key as handled stops it here; passed on, it would reach the dialog and
            // press the default button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ArticlePickerDialog::tickShown(bool ticked)
{
    // shownRows() gives source row numbers, which the tick model expects; proxy rows would tick
    // other articles once the view is filtered or sorted.
    m_model->setTicked(m_shown->shownRows(), ticked);
}

void ArticlePickerDialog::showCount()
{
    const int total = m_model->rowCount();
    // Noun and participle agree with the total, not with the ticked: 1 ticked of 5 reads "1 di 5
    // articoli spuntati".
    QString text =
        QStringLiteral("%1 di %2 %3 %4")
            .arg(numbertext::countText(m_model->ticked()), numbertext::countText(total))
            .arg(articlesWord(total), total == 1 ? QStringLiteral("spuntato") : QStringLiteral("spuntati"));
    if (m_shown->filtering())
        text += QStringLiteral(" (%1 %2)")
                    .arg(numbertext::countText(m_shown->rowCount()))
                    .arg(m_shown->rowCount() == 1 ? QStringLiteral("visibile") : QStringLiteral("visibili"));
    m_count->setText(text);
}

} // namespace sostavo

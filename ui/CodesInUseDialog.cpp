/*
 * Lists the VAT codes with the number of records that use each, and lets the user pick one of
 * them. The constructor fills two tables from the counts it is given: the codes found in the VAT
 * code table, and those in use but absent from it. Only the first table leads to a choice. Its
 * selection enables the use button, and both that button and a double click go through choose,
 * which stores the code and then accepts the dialog.
 */
#include "ui/CodesInUseDialog.h"

#include "data/values/NumberText.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace sostavo
{

namespace
{

// Columns of the first table. The four counts must stay side by side and in this order, because
// setUses fills them by counting on from Articles.
enum Column { Code, Description, Rate, Articles, PriceListRows, Customers, Settings, ColumnCount };

// Shared by both tables; the order must match the array of counts in setUses, or numbers would
// stand under the wrong heading.
const QStringList UsesHeaders{QStringLiteral("Articoli"), QStringLiteral("Righe listino"),
                              QStringLiteral("Clienti"), QStringLiteral("Fatturazione/bolli")};

// The tooltip repeats the text because a description wider than its column is cut.
QTableWidgetItem* textCell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setToolTip(text);
    return item;
}

QTableWidgetItem* numberCell(const QString& text)
{
    auto* item = textCell(text);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// Returns a table with headings but no rows, owned by parent. Callers set the row count before
// filling cells.
QTableWidget* table(QWidget* parent, const char* name, const QStringList& headers)
{
    auto* result = new QTableWidget(parent);
    result->setObjectName(QString::fromLatin1(name));
    result->setColumnCount(static_cast<int>(headers.size()));
    result->setHorizontalHeaderLabels(headers);
    result->verticalHeader()->hide();
    result->setSelectionBehavior(QAbstractItemView::SelectRows);
    result->setSelectionMode(QAbstractItemView::SingleSelection);
    result->setEditTriggers(QAbstractItemView::NoEditTriggers);
    result->setWordWrap(false);
    result->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return result;
}

// The four counts of a code, from column `first` on.
void setUses(QTableWidget* table, int row, int first, const CodeUses& uses)
{
    // With first = 3 (Articles) the counts land in columns 3 to 6; the table of absent codes
    // passes 1 and gets them in columns 1 to 4.
    const int counts[] = {uses.articles, uses.priceListRows, uses.customers, uses.settings};
    for (int i = 0; i < 4; ++i)
        table->setItem(row, first + i, numberCell(numbertext::countText(counts[i])));
}

} // namespace

CodesInUseDialog::CodesInUseDialog(const CodesInUse& codes, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CodiciInUso"));
    setWindowTitle(QStringLiteral("Codici IVA in uso"));
    setModal(true);
    resize(780, 520);

    auto* layout = new QVBoxLayout(this);
    auto* intro =
        new QLabel(QStringLiteral("I codici della tabella dei codici IVA e quanti record li usano (le "
                                  "righe di listino secondo il codice del loro articolo). Doppio clic "
                                  "su un codice per sceglierlo come codice da sostituire."),
                   this);
    intro->setObjectName(QStringLiteral("SpiegazioneCodici"));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    m_codes = table(
        this, "TabellaCodici",
        QStringList{QStringLiteral("Codice"), QStringLiteral("Descrizione"), QStringLiteral("Aliquota")} +
            UsesHeaders);
    // Overrides the fit-to-contents mode set for all columns, so the description takes the width
    // that is left.
    m_codes->horizontalHeader()->setSectionResizeMode(Description, QHeaderView::Stretch);
    m_codes->setRowCount(static_cast<int>(codes.codes.size()));
    for (int row = 0; row < m_codes->rowCount(); ++row) {
        const VatCodeUse& code = codes.codes[static_cast<std::size_t>(row)];
        m_codes->setItem(row, Code, textCell(code.code));
        m_codes->setItem(row, Description, textCell(code.description));
        m_codes->setItem(row, Rate, numberCell(rateText(code.rate)));
        setUses(m_codes, row, Articles, code.uses);
    }
    layout->addWidget(m_codes, 3);

    auto* unknownTitle = new QLabel(
        codes.unknown.empty() ? QStringLiteral("Codici in uso assenti dalla tabella dei codici IVA: nessuno.")
                              : QStringLiteral("Codici in uso assenti dalla tabella dei codici IVA:"),
        this);
    unknownTitle->setObjectName(QStringLiteral("TitoloCodiciAssenti"));
    layout->addWidget(unknownTitle);
    // No selection or double click of this table is connected, so a code listed here cannot be
    // chosen.
    QTableWidget* unknown =
        table(this, "TabellaCodiciAssenti", QStringList{QStringLiteral("Codice")} + UsesHeaders);
    unknown->setRowCount(static_cast<int>(codes.unknown.size()));
    for (int row = 0; row < unknown->rowCount(); ++row) {
        const UnknownCodeUse& code = codes.unknown[static_cast<std::size_t>(row)];
        // There is no description or rate for these codes, so the counts start right after the
        // code and the Column values do not apply.
        unknown->setItem(row, 0, textCell(code.code));
        setUses(unknown, row, 1, code.uses);
    }
    // When no code is absent the table is hidden and the title above it says so by itself.
    unknown->setVisible(!codes.unknown.empty());
    layout->addWidget(unknown, 1);

    auto* withoutArticle = new QLabel(QStringLiteral("Righe listino senza articolo: %1")
                                          .arg(numbertext::countText(codes.rowsWithoutArticle)),
                                      this);
    withoutArticle->setObjectName(QStringLiteral("RigheSenzaArticolo"));
    layout->addWidget(withoutArticle);

    auto* buttons = new QDialogButtonBox(this);
    m_use =
        buttons->addButton(QStringLiteral("&Usa come codice da sostituire"), QDialogButtonBox::AcceptRole);
    m_use->setObjectName(QStringLiteral("UsaCodice"));
    m_use->setToolTip(QStringLiteral("Mette il codice scelto in \"Codice IVA da sostituire\""));
    QPushButton* close = buttons->addButton(QStringLiteral("Chiudi"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("Chiudi"));
    layout->addWidget(buttons);

    // The click goes to choose rather than straight to accept, so that the code is stored before
    // the dialog closes.
    connect(m_use, &QPushButton::clicked, this, [this] { choose(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_codes, &QTableWidget::cellDoubleClicked, this, [this] { choose(); });
    connect(m_codes, &QTableWidget::itemSelectionChanged, this,
            [this] { m_use->setEnabled(!m_codes->selectedItems().isEmpty()); });
    // The signal above fires only when the selection changes, so the starting state, with nothing
    // selected, has to be set by hand.
    m_use->setEnabled(false);
    // Gives the keyboard to the code table from the start, so a code can be picked without the
    // mouse.
    m_codes->setFocus();
}

void CodesInUseDialog::choose()
{
    // Selecting by rows with a single selection means that all the items returned belong to one
    // row, so the first is enough to find it.
    const QList<QTableWidgetItem*> selected = m_codes->selectedItems();
    if (selected.isEmpty())
        return;
    // The code is read from the Code column of that row, whichever cell was clicked: a double
    // click on a customer count still gives the code of its row.
    m_chosen = m_codes->item(selected.first()->row(), Code)->text();
    accept();
}

} // namespace sostavo

#include "ui/MorePairsDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace sostavo
{

namespace
{

// The code cells are edited as the main code boxes are.
class CodeDelegate : public QStyledItemDelegate
{
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setMaxLength(32767);
        return editor;
    }
};

QTableWidgetItem* descriptionItem()
{
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

MorePairsDialog::MorePairsDialog(const std::vector<Move>& pairs, Describe describe, Search search,
                                 QWidget* parent)
    : QDialog(parent), m_describe(std::move(describe)), m_searchCode(std::move(search))
{
    setObjectName(QStringLiteral("MorePairsDialog"));
    setWindowTitle(QStringLiteral("Più codici"));
    resize(620, 320);

    auto* intro = new QLabel(
        QStringLiteral("Codici IVA da sostituire nella stessa elaborazione, oltre a quello della finestra "
                       "principale. Ogni record cambia una sola volta, secondo il codice IVA che ha "
                       "all'inizio dell'elaborazione."),
        this);
    intro->setWordWrap(true);

    m_table = new QTableWidget(0, 4, this);
    m_table->setObjectName(QStringLiteral("PairsTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Da sostituire"), QStringLiteral("Descrizione"),
                                        QStringLiteral("Con codice"), QStringLiteral("Descrizione")});
    m_table->setItemDelegateForColumn(OldCode, new CodeDelegate(m_table));
    m_table->setItemDelegateForColumn(NewCode, new CodeDelegate(m_table));
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                             QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    m_table->verticalHeader()->setVisible(false);
    m_table->setWordWrap(false);
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionResizeMode(OldCode, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(OldDescription, QHeaderView::Stretch);
    header->setSectionResizeMode(NewCode, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(NewDescription, QHeaderView::Stretch);

    m_add = new QPushButton(QStringLiteral("A&ggiungi"), this);
    m_add->setObjectName(QStringLiteral("ButtonAggiungi"));
    m_remove = new QPushButton(QStringLiteral("&Rimuovi"), this);
    m_remove->setObjectName(QStringLiteral("ButtonRimuovi"));
    m_search = new QPushButton(QStringLiteral("Ri&cerca…"), this);
    m_search->setObjectName(QStringLiteral("ButtonRicerca"));
    m_search->setToolTip(
        QStringLiteral("Sceglie dalla tabella dei codici IVA il codice della cella corrente"));
    for (QPushButton* button : {m_add, m_remove, m_search})
        button->setAutoDefault(false);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ButtonOK"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Annulla"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("ButtonAnnulla"));

    auto* side = new QVBoxLayout;
    side->addWidget(m_add);
    side->addWidget(m_remove);
    side->addWidget(m_search);
    side->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(m_table, 1);
    middle->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(middle, 1);
    layout->addWidget(buttons);

    for (const Move& pair : pairs)
        addRow(pair);

    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!m_filling && (item->column() == OldCode || item->column() == NewCode))
            describeRow(item->row());
    });
    connect(m_add, &QPushButton::clicked, this, [this] {
        addRow({});
        const int row = m_table->rowCount() - 1;
        m_table->setCurrentCell(row, OldCode);
        m_table->editItem(m_table->item(row, OldCode));
    });
    connect(m_remove, &QPushButton::clicked, this, [this] { removeClick(); });
    connect(m_search, &QPushButton::clicked, this, [this] { searchClick(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void MorePairsDialog::addRow(const Move& pair)
{
    m_filling = true;
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    m_table->setItem(row, OldCode, new QTableWidgetItem(pair.oldCode));
    m_table->setItem(row, OldDescription, descriptionItem());
    m_table->setItem(row, NewCode, new QTableWidgetItem(pair.newCode));
    m_table->setItem(row, NewDescription, descriptionItem());
    m_filling = false;
    describeRow(row);
}

void MorePairsDialog::describeRow(int row)
{
    m_filling = true;
    for (const int column : {OldCode, NewCode}) {
        const QString code = m_table->item(row, column)->text();
        QTableWidgetItem* description = m_table->item(row, column + 1);
        const QString text = code.isEmpty() ? QString() : m_describe(code);
        // A code the VAT table does not have is said so where its description would be: the run
        // refuses it, naming the pair.
        description->setText(text.isEmpty() && !code.isEmpty() ? QStringLiteral("codice non trovato") : text);
        description->setForeground(text.isEmpty() ? QBrush(Qt::red) : palette().brush(QPalette::Text));
        description->setToolTip(description->text());
    }
    m_filling = false;
}

void MorePairsDialog::searchClick()
{
    if (m_table->rowCount() == 0)
        addRow({});
    const int row = std::max(0, m_table->currentRow());
    // The code of the current cell's side of the pair: the old code unless the cell is one of the
    // new code's.
    const int current = m_table->currentColumn();
    const int column = (current == NewCode || current == NewDescription) ? NewCode : OldCode;
    const QString picked = m_searchCode();
    if (picked.isEmpty())
        return;
    m_table->item(row, column)->setText(picked);
    m_table->setCurrentCell(row, column);
}

void MorePairsDialog::removeClick()
{
    const int row = m_table->currentRow();
    if (row >= 0)
        m_table->removeRow(row);
}

std::vector<Move> MorePairsDialog::pairs() const
{
    std::vector<Move> result;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        Move pair{m_table->item(row, OldCode)->text(), m_table->item(row, NewCode)->text(), std::nullopt};
        if (!pair.oldCode.isEmpty() || !pair.newCode.isEmpty())
            result.push_back(pair);
    }
    return result;
}

} // namespace sostavo

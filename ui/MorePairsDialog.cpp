/*
 * Edits a table of code replacements, each with an optional list of articles that limits it. The
 * row at CodeBoxesRow mirrors the main window and its codes are read-only; the rows after it can
 * be added, edited and removed. The codes live in the cells, while the article lists live in
 * m_scopes, which must keep one element per table row at the same index. addRow, removeClick and
 * setScope maintain that pairing. A changed code cell leads through itemChanged to describeRow,
 * unless m_filling says the dialog itself is writing. After the dialog closes, moves reads the
 * result from the table and m_scopes.
 */
#include "ui/MorePairsDialog.h"
#include "ui/UserFolders.h"

#include "data/values/NumberText.h"

#include "data/Errors.h"
#include "run/ArticleListFile.h"
#include "ui/ErrorBox.h"
#include "ui/Prompter.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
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
        // The cast gives null for an editor that is not a line edit, which is then returned as it
        // is.
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setMaxLength(32767);
        return editor;
    }
};

// Without the editable flag the cell ignores the table's edit triggers but can still become the
// current one, which the side buttons need to know their row.
QTableWidgetItem* readOnlyItem(const QString& text = QString())
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

const QString CodeBoxesTip = QStringLiteral(
    "Codici della finestra principale: si cambiano lì, in \"Codice IVA da sostituire\" e \"Con "
    "codice IVA\". Qui si sceglie solo a quali articoli si applica la sostituzione.");

// Where the file dialog of "Importa elenco…" starts: the folder of the last list imported.
QString& importFolder()
{
    // Set to the documents folder on the first call and kept until the program ends, so it
    // outlives each dialog. importClick writes the new folder through the reference returned.
    static QString folder = documentsFolder();
    return folder;
}

} // namespace

// prompter is kept as a reference and must outlive the dialog. Of the callbacks, an empty text
// from describe means an unknown code, an empty text from search means nothing was picked, and no
// value from pickArticles leaves the row's articles as they were.
MorePairsDialog::MorePairsDialog(const Move& codeBoxes, const std::vector<Move>& moves, Describe describe,
                                 Search search, PickArticles pickArticles, Prompter& prompter,
                                 QWidget* parent)
    : QDialog(parent), m_describe(std::move(describe)), m_searchCode(std::move(search)),
      m_pickArticles(std::move(pickArticles)), m_prompter(prompter)
{
    setObjectName(QStringLiteral("MorePairsDialog"));
    setWindowTitle(QStringLiteral("Più codici"));
    resize(760, 360);

    auto* intro = new QLabel(
        QStringLiteral("Codici IVA da sostituire nella stessa elaborazione. La prima riga è quella della "
                       "finestra principale. Ogni record cambia una sola volta, secondo il codice IVA che ha "
                       "all'inizio dell'elaborazione. Una sostituzione limitata a un elenco di articoli "
                       "cambia solo quegli articoli e le loro righe di listino, non i clienti, i dati di "
                       "fatturazione e i bolli."),
        this);
    intro->setWordWrap(true);

    m_table = new QTableWidget(0, 5, this);
    m_table->setObjectName(QStringLiteral("PairsTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Da sostituire"), QStringLiteral("Descrizione"),
                                        QStringLiteral("Con codice"), QStringLiteral("Descrizione"),
                                        QStringLiteral("Articoli")});
    // The view does not take ownership of a delegate, so the table is made its parent and deletes
    // it.
    m_table->setItemDelegateForColumn(OldCode, new CodeDelegate(m_table));
    m_table->setItemDelegateForColumn(NewCode, new CodeDelegate(m_table));
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // These triggers hold for the whole table; which cells really open an editor is decided by the
    // flags of each item.
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                             QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    m_table->verticalHeader()->setVisible(false);
    m_table->setWordWrap(false);
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionResizeMode(OldCode, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(OldDescription, QHeaderView::Stretch);
    header->setSectionResizeMode(NewCode, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(NewDescription, QHeaderView::Stretch);
    header->setSectionResizeMode(Articles, QHeaderView::ResizeToContents);

    m_add = new QPushButton(QStringLiteral("A&ggiungi"), this);
    m_add->setObjectName(QStringLiteral("ButtonAggiungi"));
    m_remove = new QPushButton(QStringLiteral("&Rimuovi"), this);
    m_remove->setObjectName(QStringLiteral("ButtonRimuovi"));
    m_search = new QPushButton(QStringLiteral("Ri&cerca…"), this);
    m_search->setObjectName(QStringLiteral("ButtonRicerca"));
    m_search->setToolTip(
        QStringLiteral("Sceglie dalla tabella dei codici IVA il codice della cella corrente"));
    m_import = new QPushButton(QStringLiteral("Importa &elenco…"), this);
    m_import->setObjectName(QStringLiteral("ButtonImportaElenco"));
    m_import->setToolTip(QStringLiteral(
        "Limita la sostituzione della riga corrente agli articoli di un file (un codice per riga)"));
    m_pick = new QPushButton(QStringLiteral("Scegli &articoli…"), this);
    m_pick->setObjectName(QStringLiteral("ButtonScegliArticoli"));
    m_pick->setToolTip(QStringLiteral(
        "Limita la sostituzione della riga corrente agli articoli spuntati fra quelli con il suo codice"));
    m_all = new QPushButton(QStringLiteral("&Tutti gli articoli"), this);
    m_all->setObjectName(QStringLiteral("ButtonTuttiArticoli"));
    m_all->setToolTip(QStringLiteral("La sostituzione della riga corrente vale per tutti gli articoli"));
    // In a dialog an auto-default button takes the Enter key while it has the focus; with this
    // off, Enter stays with OK.
    for (QPushButton* button : {m_add, m_remove, m_search, m_import, m_pick, m_all})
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
    side->addSpacing(12);
    side->addWidget(m_import);
    side->addWidget(m_pick);
    side->addWidget(m_all);
    side->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(m_table, 1);
    middle->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(middle, 1);
    layout->addWidget(buttons);

    // The code boxes' pair must go in first, because addRow makes the row at CodeBoxesRow the
    // read-only one.
    addRow(codeBoxes);
    for (const Move& move : moves)
        addRow(move);
    m_table->setCurrentCell(CodeBoxesRow, Articles);
    // Set by hand because the signal that updates this button is connected only further down,
    // after the current cell was chosen.
    m_remove->setEnabled(false);
    fitToRows();

    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Only the code columns have a description to look up. Changes made under m_filling are
        // left out because the row may still lack the items describeRow uses.
        if (!m_filling && (item->column() == OldCode || item->column() == NewCode))
            describeRow(item->row());
    });
    // Also disables the button when no cell is current, as the row is then -1.
    connect(m_table, &QTableWidget::currentCellChanged, this,
            [this](int row) { m_remove->setEnabled(row > CodeBoxesRow); });
    connect(m_add, &QPushButton::clicked, this, [this] {
        addRow({});
        const int row = m_table->rowCount() - 1;
        m_table->setCurrentCell(row, OldCode);
        // Opens the editor at once, so the old code can be typed without another click.
        m_table->editItem(m_table->item(row, OldCode));
    });
    connect(m_remove, &QPushButton::clicked, this, [this] { removeClick(); });
    connect(m_search, &QPushButton::clicked, this, [this] { searchClick(); });
    connect(m_import, &QPushButton::clicked, this, [this] { importClick(); });
    connect(m_pick, &QPushButton::clicked, this, [this] { pickClick(); });
    connect(m_all, &QPushButton::clicked, this, [this] { setScope(actedRow(), std::nullopt); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void MorePairsDialog::fitToRows()
{
    // Wide enough for the texts of every row as the dialog opens, as far as the screen allows.
    QHeaderView* header = m_table->horizontalHeader();
    // Brings the stretched columns to the width of their contents as well, so that
    // header->length() measures what the texts really need.
    header->resizeSections(QHeaderView::ResizeToContents);
    const int table =
        2 * m_table->frameWidth() + m_table->verticalScrollBar()->sizeHint().width() + header->length();
    // What the dialog needs besides the table: the side buttons, the margins and the spacing.
    const int around = sizeHint().width() - m_table->sizeHint().width();
    int widest = 2000;
    if (const QScreen* shown = screen())
        widest = shown->availableGeometry().width() * 9 / 10;
    // The dialog only grows here. With around 200 and table 900, a screen 1920 wide allows 1728
    // and the width becomes 1100; a screen 1000 wide allows 900, so it becomes 900. If the limit
    // is below the present width, the present width stays.
    resize(std::max(width(), std::min(around + table, widest)), height());
}

QString MorePairsDialog::articleCount(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 articolo")
                      : QStringLiteral("%1 articoli").arg(numbertext::countText(count));
}

// No list and an empty list are different things: the first reads "tutti", the second is a limit
// and shows its count. A file "lista.csv" with one code gives "lista.csv, 1 articolo".
QString MorePairsDialog::scopeText(const std::optional<ArticleList>& articles)
{
    if (!articles)
        return QStringLiteral("tutti");
    // The file's name first: the column is narrow. Ticked by hand, the words of the list.
    if (articles->source == HandPickedSource)
        return listText(*articles);
    return QStringLiteral("%1, %2").arg(articles->source, articleCount(articles->codes.size()));
}

void MorePairsDialog::addRow(const Move& move)
{
    // Each setItem sends itemChanged; unguarded, the first code would call describeRow before the
    // description item beside it exists.
    m_filling = true;
    const int row = m_table->rowCount();
    const bool codeBoxes = row == CodeBoxesRow;
    m_table->insertRow(row);
    m_table->setItem(row, OldCode,
                     codeBoxes ? readOnlyItem(move.oldCode) : new QTableWidgetItem(move.oldCode));
    m_table->setItem(row, OldDescription, readOnlyItem());
    m_table->setItem(row, NewCode,
                     codeBoxes ? readOnlyItem(move.newCode) : new QTableWidgetItem(move.newCode));
    m_table->setItem(row, NewDescription, readOnlyItem());
    m_table->setItem(row, Articles, readOnlyItem());
    if (codeBoxes) {
        // Greyed as the main window's own: they are changed there.
        for (const int column : {OldCode, NewCode}) {
            QTableWidgetItem* item = m_table->item(row, column);
            item->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
            item->setToolTip(CodeBoxesTip);
        }
    }
    // Makes the place for this row, which setScope then writes by index; it must come before that
    // call.
    m_scopes.push_back(std::nullopt);
    // m_filling is a plain flag and not a counter: setScope and describeRow set and clear it
    // themselves, so they are called only once this block is done with it.
    m_filling = false;
    setScope(row, move.articles);
    describeRow(row);
}

void MorePairsDialog::describeRow(int row)
{
    m_filling = true;
    for (const int column : {OldCode, NewCode}) {
        const QString code = m_table->item(row, column)->text();
        // Relies on each description column standing directly to the right of its code column.
        QTableWidgetItem* description = m_table->item(row, column + 1);
        const QString text = code.isEmpty() ? QString() : m_describe(code);
        // A code the VAT table does not have is said so where its description would be: the run
        // refuses it, naming the pair.
        description->setText(text.isEmpty() && !code.isEmpty() ? QStringLiteral("codice non trovato") : text);
        const QBrush normal = row == CodeBoxesRow ? palette().brush(QPalette::Disabled, QPalette::Text)
                                                  : palette().brush(QPalette::Text);
        // An empty code also takes the red brush, but its description is blank, so nothing red is
        // seen.
        description->setForeground(text.isEmpty() ? QBrush(Qt::red) : normal);
        description->setToolTip(description->text());
    }
    m_filling = false;
}

void MorePairsDialog::setScope(int row, std::optional<ArticleList> articles)
{
    m_filling = true;
    QTableWidgetItem* item = m_table->item(row, Articles);
    item->setText(scopeText(articles));
    if (articles) {
        // The first codes of the list, enough to recognise it.
        constexpr qsizetype Shown = 10;
        QString codes = articles->codes.mid(0, Shown).join(QStringLiteral(", "));
        // With 12 codes the first 10 are shown followed by ", …"; with 10 or fewer the list is
        // whole and has no such ending.
        if (articles->codes.size() > Shown)
            codes += QStringLiteral(", …");
        item->setToolTip(QStringLiteral("Solo questi articoli (%1): %2").arg(listText(*articles), codes));
    } else {
        item->setToolTip(QStringLiteral("Tutti gli articoli con il codice da sostituire"));
    }
    // The move comes last because the cell's text and tooltip above are still made from articles.
    m_scopes[static_cast<std::size_t>(row)] = std::move(articles);
    m_filling = false;
}

// With no current cell the table gives -1, and the code boxes' row is used instead. So the result
// always indexes a row, since that one is never removed.
int MorePairsDialog::actedRow() const
{
    return std::max(CodeBoxesRow, m_table->currentRow());
}

void MorePairsDialog::searchClick()
{
    // The code boxes' codes are not changed here: the search then fills a new row, as it does on
    // a table with no other row.
    if (m_table->currentRow() <= CodeBoxesRow) {
        // The row is added before the search opens. If nothing is picked it stays there empty, and
        // moves leaves it out unless it is filled later.
        addRow({});
        m_table->setCurrentCell(m_table->rowCount() - 1, OldCode);
    }
    // Read only now, because the step above may have moved the current cell to the new row.
    const int row = m_table->currentRow();
    // The code of the current cell's side of the pair: the old code unless the cell is one of the
    // new code's.
    const int current = m_table->currentColumn();
    const int column = (current == NewCode || current == NewDescription) ? NewCode : OldCode;
    const QString picked = m_searchCode();
    if (picked.isEmpty())
        return;
    // m_filling is off here, so this change sends itemChanged and the description follows by
    // itself.
    m_table->item(row, column)->setText(picked);
    m_table->setCurrentCell(row, column);
}

void MorePairsDialog::removeClick()
{
    const int row = m_table->currentRow();
    if (row <= CodeBoxesRow)
        return;
    m_table->removeRow(row);
    // Removes the list of the same row; without this, the rows below would each take the articles
    // of the row before them.
    m_scopes.erase(m_scopes.begin() + row);
}

void MorePairsDialog::importClick()
{
    const int row = actedRow();
    const QString path = m_prompter.chooseOpenFile(
        this, QStringLiteral("Importa elenco di articoli"), importFolder(),
        {QStringLiteral("Elenchi di articoli (*.csv *.txt)"), QStringLiteral("Tutti i file (*)")});
    if (path.isEmpty())
        return;
    // Remembered before the file is read, so the next dialog opens in this folder even if the file
    // is refused.
    importFolder() = QFileInfo(path).absolutePath();
    try {
        // setScope runs only after the whole file was read; on a StoreError the row keeps the
        // articles it had.
        setScope(row, readArticleListFile(path));
    } catch (const StoreError& error) {
        m_prompter.showRefusal(this, errorBoxText(error.text()));
    }
}

void MorePairsDialog::pickClick()
{
    const int row = actedRow();
    const QString code = m_table->item(row, OldCode)->text();
    // The choice is among the articles that have the old code, so without that code there is
    // nothing to offer. The wording depends on where the user can enter it.
    if (code.isEmpty()) {
        m_prompter.showRefusal(this, row == CodeBoxesRow
                                         ? QStringLiteral("Indicare prima, nella finestra principale, il "
                                                          "codice IVA da sostituire.")
                                         : QStringLiteral("Indicare prima il codice IVA da sostituire."));
        return;
    }
    // The present list is passed along with the code. No value leaves it unchanged, so going back
    // to all the articles is done with the button m_all and not from here.
    if (std::optional<ArticleList> picked =
            m_pickArticles(this, code, m_scopes[static_cast<std::size_t>(row)]))
        setScope(row, std::move(picked));
}

std::vector<Move> MorePairsDialog::moves() const
{
    std::vector<Move> result;
    for (int row = CodeBoxesRow + 1; row < m_table->rowCount(); ++row) {
        Move move{m_table->item(row, OldCode)->text(), m_table->item(row, NewCode)->text(),
                  m_scopes[static_cast<std::size_t>(row)]};
        // Only rows with both codes empty are dropped. A half-filled pair, such as "22" with no
        // new code, is returned as it stands, for the caller to deal with.
        if (!move.oldCode.isEmpty() || !move.newCode.isEmpty())
            result.push_back(std::move(move));
    }
    return result;
}

} // namespace sostavo

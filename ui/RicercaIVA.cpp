/*
 * Lets the user pick a VAT code from a grid whose current row and the table's cursor follow each
 * other. Showing the dialog refreshes the table and sets the model live; a reload then brings the
 * grid to the cursor's row, and a row the user picks moves the cursor. OK reads the code at the
 * cursor, not from the grid, so it depends on that link. setDataModule must come first for the
 * grid to have rows, and the handlers that touch the data run through guarded, which hands them to
 * runHandler with the prompter in use.
 */
#include "ui/RicercaIVA.h"

#include "data/DM_Tutto.h"
#include "data/Errors.h"
#include "ui/CodIvaModel.h"
#include "ui/ErrorBox.h"
#include "ui/Prompter.h"
#include "ui/WindowLook.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <algorithm>
#include <array>

namespace sostavo
{

namespace
{

// Windows-1252 bytes 0x80..0x9F; 0 where the page has no character.
constexpr std::array<char16_t, 32> Cp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Below 0x80 and from 0xA0 to 0xFF the page agrees with Unicode; the rest is looked up in the
// table. U+20AC is its first entry and passes, while U+0100 is nowhere in it and fails.
bool inCp1252(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return true;
    for (char16_t mapped : Cp1252High) {
        if (mapped != 0 && mapped == c)
            return true;
    }
    return false;
}

} // namespace

// The limit counts characters kept, not UTF-16 units read: a surrogate pair uses two units but
// gives one "?". So "1€" followed by an emoji and "4" gives "1€?". A lone surrogate becomes "?" as
// well, and a shorter code is returned at its own length.
QString firstThreeAnsiCharacters(const QString& code)
{
    QString kept;
    for (qsizetype i = 0; i < code.size() && kept.size() < 3; ++i) {
        char32_t c = code.at(i).unicode();
        if (code.at(i).isHighSurrogate() && i + 1 < code.size() && code.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(code.at(i), code.at(i + 1));
            ++i;
        }
        // The cast loses nothing, since inCp1252 accepts only values that fit in 16 bits.
        kept += inCp1252(c) ? QChar(static_cast<char16_t>(c)) : QChar(u'?');
    }
    return kept;
}

TFrmCercaIVA::TFrmCercaIVA(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_ownPrompter(std::make_unique<MessageBoxPrompter>())
{
    setObjectName(QStringLiteral("FrmCercaIVA"));
    setWindowTitle(QStringLiteral("Cerca IVA"));
    setFont(defaultWindowFont());
    setFixedSize(320, 287);
    // guarded dereferences m_prompter, so it must never be null. The dialog keeps its own prompter
    // for life, which lets setPrompter(nullptr) return to it.
    m_prompter = m_ownPrompter.get();

    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setGeometry(7, 6, 298, 239);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setShowGrid(true);
    DBGrid1->setWordWrap(false);
    DBGrid1->setTextElideMode(Qt::ElideNone);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Lowered before the row height is set, as the style's minimum could be taller than the text
    // plus 5 pixels.
    DBGrid1->verticalHeader()->setMinimumSectionSize(1);
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 5);
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGrid1->horizontalHeader()->setStretchLastSection(false);
    DBGrid1->horizontalHeader()->setHighlightSections(false);
    // The chosen row stays marked as clearly when the focus is on the buttons.
    QPalette palette = DBGrid1->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    DBGrid1->setPalette(palette);
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { DBGrid1DblClick(); });

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(82, 253, 75, 23);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    Button2 = new QPushButton(QStringLiteral("&Annulla"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(162, 253, 75, 23);
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    setTabOrder(DBGrid1, Button1);
    setTabOrder(Button1, Button2);
    DBGrid1->setFocus();
    centreOnScreen(*this);
}

TFrmCercaIVA::~TFrmCercaIVA() = default;

// Can be called again: the old model is deleted first, and its connections go with it. Null leaves
// the grid with nothing to show. The data module is not owned, and its pointer is used each time
// the dialog is shown or OK is pressed.
void TFrmCercaIVA::setDataModule(TDMTutto* dataModule)
{
    m_dataModule = dataModule;
    delete m_model;
    m_model = nullptr;
    if (!dataModule)
        return;
    m_model = new CodIvaModel(*dataModule->DataCodIVA, this);
    DBGrid1->setModel(m_model);
    connect(m_model, &CodIvaModel::reloaded, this, [this] { selectCurrentRow(); });
    // setModel gives the view a new selection model, so this connection has to be made after it
    // and again for each new model.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { DBGrid1RowChanged(current.row()); });

    // "Codice" is as wide as its title (or three digits, if wider); the others have fixed widths.
    QHeaderView* header = DBGrid1->horizontalHeader();
    const int codeWidth = std::max(header->sectionSizeHint(CodIvaModel::Codice),
                                   DBGrid1->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 8);
    DBGrid1->setColumnWidth(CodIvaModel::Codice, codeWidth);
    DBGrid1->setColumnWidth(CodIvaModel::Descrizione, 204);
    DBGrid1->setColumnWidth(CodIvaModel::Percentuale, 32);
}

void TFrmCercaIVA::setPrompter(Prompter* prompter)
{
    m_prompter = prompter ? prompter : m_ownPrompter.get();
}

void TFrmCercaIVA::guarded(const std::function<void()>& handler)
{
    runHandler(*m_prompter, this, handler);
}

void TFrmCercaIVA::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, as when a minimised window is restored;
    // the table is not read again for that, nor the window moved.
    if (!event->spontaneous()) {
        centreOnScreen(*this);
        FormShow();
    }
}

void TFrmCercaIVA::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // Only a real hide stops the model; a minimised dialog stays live.
    if (!event->spontaneous() && m_model)
        m_model->setLive(false);
}

// QDialog would reject on a plain Esc. Accepting the event here keeps the dialog open; other keys
// go on to the base class.
void TFrmCercaIVA::keyPressEvent(QKeyEvent* event)
{
    // No button answers Esc.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFrmCercaIVA::FormShow()
{
    guarded([this] {
        if (m_dataModule)
            ensureOpenAndRefreshed(*m_dataModule->CodIVA);
    });
    // Re-read even when the refresh failed, so the grid shows what the table now holds; a
    // failure here leaves the grid empty.
    guarded([this] {
        if (m_model)
            m_model->setLive(true);
    });
    DBGrid1->setFocus();
}

void TFrmCercaIVA::selectCurrentRow()
{
    // setCurrentIndex emits currentRowChanged before it returns. The flag makes DBGrid1RowChanged
    // ignore that signal, which would otherwise move the cursor in answer to its own move.
    m_followingTable = true;
    const int row = m_model ? m_model->currentRow() : -1;
    if (row >= 0) {
        DBGrid1->setCurrentIndex(m_model->index(row, 0));
        DBGrid1->scrollTo(m_model->index(row, 0));
    } else {
        DBGrid1->setCurrentIndex(QModelIndex());
    }
    m_followingTable = false;
}

void TFrmCercaIVA::DBGrid1RowChanged(int row)
{
    // The row is -1 when the grid loses its current index, which is no choice by the user.
    if (m_followingTable || !m_model || row < 0)
        return;
    guarded([this, row] { m_model->moveCursorTo(row); });
}

// With no data module, or a table closed or empty, code keeps its default value and the dialog is
// still accepted. done() comes last, so a read that throws leaves the dialog open and the earlier
// pick as it was.
void TFrmCercaIVA::Button1Click()
{
    guarded([this] {
        FieldValue code;
        if (m_dataModule) {
            TableStore& table = *m_dataModule->CodIVA;
            if (table.Active() && table.RecordCount() > 0)
                code = table.ReadField(QStringLiteral("Codice"));
        }
        m_codIVAScelto = firstThreeAnsiCharacters(code.toText());
        done(QDialog::Accepted);
    });
}

// The first press of the double click has already made the row current, and DBGrid1RowChanged has
// acted on it, so OK's path needs no row.
void TFrmCercaIVA::DBGrid1DblClick()
{
    Button1Click();
}

// Clears an earlier pick too, so CodIVAScelto is empty after Annulla. Closing by the title bar
// does not come through here and keeps the earlier pick.
void TFrmCercaIVA::Button2Click()
{
    m_codIVAScelto.clear();
    done(QDialog::Rejected);
}

} // namespace sostavo

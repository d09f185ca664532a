// The main window's controls: texts, places and looks. Positions are left, top, width, height in
// logical pixels of the 639 × 469 client area; labels without a size take their natural size.
#include "ui/VMain.h"
#include "ui/WindowLook.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

namespace sostavo
{

namespace
{

constexpr int ClientWidth = 639;
// The height the vertical positions refer to; placeBottomControls takes from it the distance each
// bottom control keeps from the lower edge.
constexpr int ClientHeight = 469;
constexpr int SummaryRightEdge = 618; // x + width of the right-aligned summaries

// Returns the widget with its own type, so that it can be created, named and assigned in one
// expression.
template <typename Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QFrame* bevel(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    auto* frame = named(new QFrame(parent), name);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    frame->setGeometry(x, y, w, h);
    return frame;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, int x, int y)
{
    // Plain text keeps Qt from reading a text that looks like markup as rich text. No layout
    // manages these widgets, so adjustSize must give the label its size.
    auto* result = named(new QLabel(text, parent), name);
    result->setTextFormat(Qt::PlainText);
    result->move(x, y);
    result->adjustSize();
    return result;
}

QLabel* heading(QWidget* parent, const char* name, const QString& text, int x, int y)
{
    auto* result = named(new QLabel(text, parent), name);
    result->setTextFormat(Qt::PlainText);
    // The font comes before adjustSize, which would otherwise measure the text in the smaller
    // window font and cut the heading.
    result->setFont(arialBold(16));
    result->move(x, y);
    result->adjustSize();
    return result;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h)
{
    auto* result = named(new QPushButton(text, parent), name);
    // Enter presses the focused button, as Space does.
    result->setAutoDefault(true);
    result->setGeometry(x, y, w, h);
    return result;
}

QLineEdit* edit(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    auto* result = named(new QLineEdit(parent), name);
    result->setMaxLength(32767);
    result->setGeometry(x, y, w, h);
    return result;
}

// The controls were sized for "MS Sans Serif". Where the window's font is wider and a text would
// be cut, its letters are set a little closer (never by more than a pixel), so that it shows whole
// without the control growing over its neighbours or past its frame.
void tightenToFit(QAbstractButton* button)
{
    const int excess = button->sizeHint().width() - button->width();
    if (excess <= 0 || button->text().isEmpty())
        return;
    QFont font = button->font();
    double spacing = -std::min(1.0, (excess + 1.0) / static_cast<double>(button->text().size()));
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    button->setFont(font);
    // Font engines round the spacing each their own way (wine's, say): a little closer, up to the
    // pixel, until the text fits.
    while (button->sizeHint().width() > button->width() && spacing > -1.0) {
        spacing = std::max(-1.0, spacing - 0.02);
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        button->setFont(font);
    }
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h)
{
    auto* result = named(new QCheckBox(text, parent), name);
    result->setGeometry(x, y, w, h);
    tightenToFit(result);
    return result;
}

QRadioButton* radioButton(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h)
{
    auto* result = named(new QRadioButton(text, parent), name);
    result->setGeometry(x, y, w, h);
    tightenToFit(result);
    return result;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    // Only the active and inactive groups change, so a disabled widget keeps the palette's
    // disabled colour.
    palette.setColor(QPalette::Active, QPalette::WindowText, color);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, color);
    widget->setPalette(palette);
}

} // namespace

void TVMainMenu::createControls()
{
    setWindowTitle(QStringLiteral("Sostavo in anagrafica articoli e listino (Ver. 1.03)"));
    setFont(defaultWindowFont());
    setWindowIcon(programIcon());
    resize(ClientWidth, ClientHeight);

    // Frames first, so that everything placed on them lies above.
    Bevel4 = bevel(this, "Bevel4", 8, 8, 625, 33);
    Bevel2 = bevel(this, "Bevel2", 16, 192, 257, 61);
    Bevel1 = bevel(this, "Bevel1", 368, 192, 257, 61);
    Bevel3 = bevel(this, "Bevel3", 16, 283, 610, 78);

    DBText1 = named(new QLabel(this), "DBText1");
    DBText1->setTextFormat(Qt::PlainText);
    DBText1->setGeometry(11, 12, 616, 24);
    DBText1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    DBText1->setFont(arialBold(21));
    setTextColor(DBText1, QColor(0x00, 0x00, 0x80));

    Label1 = heading(this, "Label1", QStringLiteral("Codice IVA da sostituire"), 24, 43);
    Button3 = button(this, "Button3", QStringLiteral("Ricerca"), 24, 64, 78, 21);
    CodIVA1 = edit(this, "CodIVA1", 104, 64, 41, 21);
    DesCodIVA1 = edit(this, "DesCodIVA1", 147, 64, 477, 21);
    DesCodIVA1->setEnabled(false);

    Label2 = heading(this, "Label2", QStringLiteral("Con codice IVA"), 24, 109);
    Button4 = button(this, "Button4", QStringLiteral("Ricerca"), 24, 130, 78, 21);
    CodIVA2 = edit(this, "CodIVA2", 104, 130, 41, 21);
    DesCodIVA2 = edit(this, "DesCodIVA2", 147, 130, 477, 21);
    DesCodIVA2->setEnabled(false);

    Label3 = heading(this, "Label3", QStringLiteral(" Operazioni su: "), 16, 172);
    // The check boxes are wider than in the original design (113 and 87), for fonts wider than
    // "MS Sans Serif"; they keep their places.
    Chkmgart = checkBox(this, "Chkmgart", QStringLiteral("Anagrafica articoli"), 24, 196, 122, 17);
    Chkmglis = checkBox(this, "Chkmglis", QStringLiteral("Listini clienti"), 24, 214, 122, 17);
    Chkcgana = checkBox(this, "Chkcgana", QStringLiteral("Anagrafica clienti"), 24, 231, 122, 17);
    ChkIvatomgart = checkBox(this, "ChkIvatomgart", QStringLiteral("Importo ivato"), 152, 196, 100, 17);
    ChkIvatomgart->setEnabled(false);
    ChkIvatomglis = checkBox(this, "ChkIvatomglis", QStringLiteral("Importo ivato"), 152, 214, 100, 17);
    ChkIvatomglis->setEnabled(false);

    Label5 = heading(this, "Label5", QStringLiteral("  Riepilogo  "), 368, 172);
    Label6 = label(this, "Label6", QStringLiteral("Anagrafica articoli"), 376, 198);
    Label7 = label(this, "Label7", QStringLiteral("Listini clienti"), 376, 216);
    Label8 = label(this, "Label8", QStringLiteral("Anagrafica clienti"), 376, 233);
    Label9 = label(this, "Label9", QStringLiteral("0/0"), 0, 198);
    Label10 = label(this, "Label10", QStringLiteral("0/0"), 0, 216);
    Label11 = label(this, "Label11", QStringLiteral("0/0"), 0, 233);
    for (QLabel* summary : {Label9, Label10, Label11}) {
        summary->setAlignment(Qt::AlignRight | Qt::AlignTop);
        placeRightAligned(summary);
    }

    Label12 = heading(this, "Label12", QStringLiteral(" Calcolo importo IVATO: "), 16, 265);
    Label12->setEnabled(false);
    RadioButton1 = radioButton(
        this, "RadioButton1",
        QStringLiteral("Dall'imponibile (es. dall'impomibile importo senza IVA: 100 x 1.22 = 122)"), 33, 292,
        496, 16); // 16 high, not 17: the second button starts on its last line
    RadioButton1->setEnabled(false);
    RadioButton2 =
        radioButton(this, "RadioButton2",
                    QStringLiteral("Scorporo importo IVATO (es. determinazione dell'imponibile dall'importo "
                                   "ivato e rimoltiplicazione con il nuovo codice IVA)"),
                    33, 308, 590, 17); // to the frame's inner edge (584 in the original design)
    RadioButton2->setEnabled(false);
    // The third mode on the first button's line, in the room its text leaves before the frame's
    // inner edge.
    RadioButton3 = radioButton(this, "RadioButton3", QStringLiteral("IVATO invariato"), 533, 292, 90, 16);
    RadioButton3->setToolTip(
        QStringLiteral("Importo IVATO invariato: il prezzo ivato resta com'è e "
                       "l'imponibile si ricava con il nuovo codice IVA (122 / 1.22 = 100)"));
    RadioButton3->setEnabled(false);
    // Its choice, on the heading's line above it, ending where the button ends.
    ChkIvatoVuoto =
        checkBox(this, "ChkIvatoVuoto", QStringLiteral("Lascia invariati i record senza prezzo IVATO"), 373,
                 267, 250, 17);
    ChkIvatoVuoto->setToolTip(
        QStringLiteral("Con \"IVATO invariato\": un articolo o una riga di listino senza prezzo ivato resta "
                       "com'è, anche nel codice IVA, ed è elencato nell'anteprima, nella cronologia e nel "
                       "riepilogo, invece di fermare l'elaborazione"));
    ChkIvatoVuoto->setEnabled(false);
    m_modeGroup = new QButtonGroup(this);
    m_modeGroup->setExclusive(true);
    m_modeGroup->addButton(RadioButton1);
    m_modeGroup->addButton(RadioButton2);
    m_modeGroup->addButton(RadioButton3);

    Label13 = label(this, "Label13", QStringLiteral("Arrotondamento"), 33, 336);
    Label13->setEnabled(false);
    // 4 pixels right of the original design, clear of "Arrotondamento" in the wider fonts.
    Edit1 = edit(this, "Edit1", 116, 332, 25, 21);
    Edit1->setText(QStringLiteral("0"));
    Edit1->setEnabled(false);
    Label14 =
        label(this, "Label14",
              QStringLiteral("decimali (es. \"0\" 100,3645 -> 100,00;  \"1\" 100,3645 -> 100,4000;  \"2\" "
                             "100,3645 -> 100,3600"),
              145, 336);
    Label14->setEnabled(false);

    Label15 = label(this, "Label15",
                    QStringLiteral("Si raccomanda di effettuare copie di backup prima dell'elaborazione."),
                    16, 368);
    Label16 = label(this, "Label16",
                    QStringLiteral("Si raccomanda di non utilizzare il software \"tramelo\" mentre che "
                                   "l'elaborazione è in corso."),
                    16, 384);
    for (QLabel* warning : {Label15, Label16}) {
        QFont bold = warning->font();
        bold.setBold(true);
        warning->setFont(bold);
        setTextColor(warning, QColor(0xFF, 0x00, 0x00));
        warning->adjustSize();
    }

    Button1 = button(this, "Button1", QStringLiteral("Elabora"), 472, 403, 75, 30);
    Button2 = button(this, "Button2", QStringLiteral("Chiudi"), 551, 403, 75, 30);
    Label4 = label(this, "Label4", QString(), 8, 441);

    Barrazza = named(new QProgressBar(this), "Barrazza");
    Barrazza->setTextVisible(false);
    Barrazza->setRange(0, m_progressMaximum);
    Barrazza->setValue(0);
    Barrazza->setFocusPolicy(Qt::NoFocus);

    const std::vector<QWidget*> keyboardOrder = {
        Button1,      Button2,      Button3,      CodIVA1,       DesCodIVA1, Button4,       CodIVA2,
        DesCodIVA2,   Chkmgart,     Chkmglis,     Chkcgana,      Barrazza,   ChkIvatomgart, ChkIvatomglis,
        RadioButton1, RadioButton2, RadioButton3, ChkIvatoVuoto, Edit1,
    };
    for (std::size_t i = 1; i < keyboardOrder.size(); ++i)
        setTabOrder(keyboardOrder[i - 1], keyboardOrder[i]);

    placeBottomControls();
}

void TVMainMenu::placeBottomControls()
{
    // Each control keeps its distance from the lower edge. At the design height of 469 the buttons
    // stand at 469 - 66 = 403; at a height of 500 they move to 434, the status line to 472 and the
    // bar to 490. Only the bar follows the width here; the x of the others is fixed.
    const int h = height();
    Button1->move(472, h - (ClientHeight - 403));
    Button2->move(551, h - (ClientHeight - 403));
    Label4->move(8, h - (ClientHeight - 441));
    Barrazza->setGeometry(0, h - 10, width(), 10);
    placeToolButtons();
}

void TVMainMenu::placeRightAligned(QLabel* label)
{
    // The size must be fitted first, because the position depends on the width: a text 20 pixels
    // wide starts at 618 - 20 = 598. A changed text needs a new call, as setSummaryText makes, or
    // its right edge would leave the column.
    label->adjustSize();
    label->move(SummaryRightEdge - label->width(), label->y());
}

} // namespace sostavo

// The main window's controls: names, texts, places, sizes, looks, keyboard order, and what
// stays where when the window is resized.
#include "UiTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <algorithm>
#include <map>

namespace sostavo::test
{
namespace
{

// The casts run from label to button to line edit, and the button cast covers push buttons, check
// boxes and radio buttons alike. Any other widget, such as a plain frame or the progress bar,
// gives "<no text>", which cannot be mistaken for a control whose text is really empty. Captions
// come back raw, with any & still in them.
QString textOf(const QWidget* widget)
{
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    return QStringLiteral("<no text>");
}

// The main window on its own (no data module): its controls do not depend on the tables.
class MainWindowLayout : public ::testing::Test
{
  protected:
    // GoogleTest builds a new fixture for each test, so a tick, a resize or a summary text set in
    // one test does not reach the next.
    TVMainMenu window;

    // A missing name records a failure that names the control and still returns null. A fatal
    // ASSERT cannot be used here, since it only compiles in a function that returns void, so loops
    // that want to stop on a missing control assert on the result themselves.
    QWidget* find(const char* name)
    {
        QWidget* widget = window.findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << "no " << name;
        return widget;
    }
};

// The position is relative to the parent widget. The class name is compared with the one in the
// widget's meta object, so replacing a control by a subclass with its own Q_OBJECT fails the test
// even when it looks the same.
struct SizedControl {
    const char* name;
    const char* className;
    int x, y, width, height;
};

TEST_F(MainWindowLayout, ControlsWithAGivenSizeSitWhereTheyShould)
{
    // These places hold at the window's opening size of 639 x 469. The bar shows the link: its top
    // at 459 plus its height of 10 gives 469, the window's lower edge, so a change of the opening
    // height moves the bottom rows too.
    const SizedControl controls[] = {
        {"DBText1", "QLabel", 11, 12, 616, 24},
        {"Bevel4", "QFrame", 8, 8, 625, 33},
        {"Button3", "QPushButton", 24, 64, 78, 21},
        {"CodIVA1", "QLineEdit", 104, 64, 41, 21},
        {"DesCodIVA1", "QLineEdit", 147, 64, 477, 21},
        {"Button4", "QPushButton", 24, 130, 78, 21},
        {"CodIVA2", "QLineEdit", 104, 130, 41, 21},
        {"DesCodIVA2", "QLineEdit", 147, 130, 477, 21},
        {"Bevel2", "QFrame", 16, 192, 257, 61},
        {"Chkmgart", "QCheckBox", 24, 196, 122, 17},
        {"Chkmglis", "QCheckBox", 24, 214, 122, 17},
        {"Chkcgana", "QCheckBox", 24, 231, 122, 17},
        {"ChkIvatomgart", "QCheckBox", 152, 196, 100, 17},
        {"ChkIvatomglis", "QCheckBox", 152, 214, 100, 17},
        {"Bevel1", "QFrame", 368, 192, 257, 61},
        {"Bevel3", "QFrame", 16, 283, 610, 78},
        {"RadioButton1", "QRadioButton", 33, 292, 496, 16},
        {"RadioButton2", "QRadioButton", 33, 308, 590, 17},
        {"RadioButton3", "QRadioButton", 533, 292, 90, 16},
        {"Edit1", "QLineEdit", 116, 332, 25, 21},
        {"Button1", "QPushButton", 472, 403, 75, 30},
        {"Button2", "QPushButton", 551, 403, 75, 30},
        {"Barrazza", "QProgressBar", 0, 459, 639, 10},
    };
    for (const SizedControl& c : controls) {
        SCOPED_TRACE(c.name);
        QWidget* widget = find(c.name);
        // A fatal assertion leaves the whole test, not just this turn of the loop, so controls
        // listed after a missing one go unchecked in that run.
        ASSERT_NE(widget, nullptr);
        EXPECT_STREQ(widget->metaObject()->className(), c.className);
        EXPECT_EQ(widget->geometry(), QRect(c.x, c.y, c.width, c.height));
        // Geometry is counted from the parent, so the coordinates above mean places in the window
        // only while the window itself is the parent. NoControlCoversOrTouchesItsNeighbour also
        // depends on this, as it looks at direct children alone.
        EXPECT_EQ(widget->parentWidget(), &window);
    }
}

// No size is listed, because a label's natural size depends on the font in use. Only the place is
// a fixed number.
struct LabelPlace {
    const char* name;
    int x, y;
};

TEST_F(MainWindowLayout, LabelsTakeTheirNaturalSizeAtTheirPlace)
{
    const LabelPlace labels[] = {
        {"Label1", 24, 43},   {"Label2", 24, 109},   {"Label3", 16, 172},  {"Label5", 368, 172},
        {"Label6", 376, 198}, {"Label7", 376, 216},  {"Label8", 376, 233}, {"Label12", 16, 265},
        {"Label13", 33, 336}, {"Label14", 145, 336}, {"Label15", 16, 368}, {"Label16", 16, 384},
    };
    for (const LabelPlace& l : labels) {
        SCOPED_TRACE(l.name);
        auto* label = qobject_cast<QLabel*>(find(l.name));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->pos(), QPoint(l.x, l.y));
        // Comparing with the size hint rather than with numbers lets the test hold with whatever
        // font is found, while a label left too small or too large after a text or font change
        // still fails.
        EXPECT_EQ(label->size(), label->sizeHint());
    }
    // The status line sits at 8, 441 and is empty.
    auto* status = qobject_cast<QLabel*>(find("Label4"));
    // The status line is kept out of the table because only its place and its empty text are
    // checked, not its size.
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->pos(), QPoint(8, 441));
    EXPECT_TRUE(status->text().isEmpty());
}

TEST_F(MainWindowLayout, SummariesEndAt618WhateverTheirText)
{
    // The x of 0 is a filler that the loop never reads: a summary's left edge follows from its
    // text, and only its right edge is fixed.
    const LabelPlace summaries[] = {{"Label9", 0, 198}, {"Label10", 0, 216}, {"Label11", 0, 233}};
    for (const LabelPlace& s : summaries) {
        SCOPED_TRACE(s.name);
        auto* label = qobject_cast<QLabel*>(find(s.name));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), "0/0");
        // The sum of x and width is the first pixel past the label, so 618 means that the last
        // pixel column it covers is 617.
        EXPECT_EQ(label->x() + label->width(), 618);
        EXPECT_EQ(label->y(), s.y);
        EXPECT_EQ(label->size(), label->sizeHint());
        // The alignment is a set of flags, so the bit is tested on its own and the vertical
        // alignment may be anything.
        EXPECT_TRUE(label->alignment() & Qt::AlignRight);
    }
    RunView& view = window;
    // A longer text has to make the label wider and move it left by the same amount. If the new
    // text needs 80 pixels, the label must start at 538 to end at 618 again; a setter that changed
    // only the text or only the width would fail one of the checks below.
    view.setSummaryText(RunView::Summary::Label10, QStringLiteral("12345/678901"));
    auto* label = qobject_cast<QLabel*>(find("Label10"));
    EXPECT_EQ(label->text(), "12345/678901");
    EXPECT_EQ(label->x() + label->width(), 618);
    EXPECT_EQ(label->size(), label->sizeHint());
}

TEST_F(MainWindowLayout, TextsAreTheProgramsOwn)
{
    // The spaces at the ends of some captions are part of the expected text. Since textOf returns
    // captions raw, adding an & for an Alt letter to one of the buttons listed here also needs a
    // change in this table.
    const std::pair<const char*, QString> texts[] = {
        {"Label1", QStringLiteral("Codice IVA da sostituire")},
        {"Button3", QStringLiteral("Ricerca")},
        {"CodIVA1", QString()},
        {"DesCodIVA1", QString()},
        {"Label2", QStringLiteral("Con codice IVA")},
        {"Button4", QStringLiteral("Ricerca")},
        {"CodIVA2", QString()},
        {"DesCodIVA2", QString()},
        {"Label3", QStringLiteral(" Operazioni su: ")},
        {"Chkmgart", QStringLiteral("Anagrafica articoli")},
        {"Chkmglis", QStringLiteral("Listini clienti")},
        {"Chkcgana", QStringLiteral("Anagrafica clienti")},
        {"ChkIvatomgart", QStringLiteral("Importo ivato")},
        {"ChkIvatomglis", QStringLiteral("Importo ivato")},
        {"Label5", QStringLiteral("  Riepilogo  ")},
        {"Label6", QStringLiteral("Anagrafica articoli")},
        {"Label7", QStringLiteral("Listini clienti")},
        {"Label8", QStringLiteral("Anagrafica clienti")},
        {"Label12", QStringLiteral(" Calcolo importo IVATO: ")},
        {"RadioButton1",
         QStringLiteral("Dall'imponibile (es. dall'impomibile importo senza IVA: 100 x 1.22 = 122)")},
        {"RadioButton2",
         QStringLiteral("Scorporo importo IVATO (es. determinazione dell'imponibile dall'importo ivato "
                        "e rimoltiplicazione con il nuovo codice IVA)")},
        {"RadioButton3", QStringLiteral("IVATO invariato")},
        {"Label13", QStringLiteral("Arrotondamento")},
        {"Edit1", QStringLiteral("0")},
        {"Label14",
         QStringLiteral("decimali (es. \"0\" 100,3645 -> 100,00;  \"1\" 100,3645 -> 100,4000;  \"2\" "
                        "100,3645 -> 100,3600")},
        {"Label15", QStringLiteral("Si raccomanda di effettuare copie di backup prima dell'elaborazione.")},
        {"Label16", QStringLiteral("Si raccomanda di non utilizzare il software \"tramelo\" mentre che "
                                   "l'elaborazione \u00e8 in corso.")},
        {"Button1", QStringLiteral("Elabora")},
        {"Button2", QStringLiteral("Chiudi")},
        {"DBText1", QString()},
    };
    for (const auto& [name, text] : texts) {
        SCOPED_TRACE(name);
        QWidget* widget = find(name);
        ASSERT_NE(widget, nullptr);
        // The comparison is exact, so a control of a kind that textOf does not know fails here
        // even where the expected text is empty.
        EXPECT_EQ(textOf(widget), text);
    }
    EXPECT_EQ(window.windowTitle(), "Sostavo in anagrafica articoli e listino (Ver. 1.03)");
    EXPECT_EQ(window.size(), QSize(639, 469));
}

TEST_F(MainWindowLayout, StartsWithOnlyTheCodesTablesAndButtonsEnabled)
{
    const char* enabled[] = {"Button1",  "Button2",  "Button3", "Button4", "CodIVA1", "CodIVA2", "Chkmgart",
                             "Chkmglis", "Chkcgana", "Label1",  "Label15", "Label16", "Barrazza"};
    // These controls wait for a choice: the gross boxes for their table, and the calculation mode
    // and rounding for a gross box. The tab order test further down ticks the boxes and then finds
    // them among the stops.
    const char* disabled[] = {"DesCodIVA1", "DesCodIVA2",   "ChkIvatomgart", "ChkIvatomglis",
                              "Label12",    "RadioButton1", "RadioButton2",  "RadioButton3",
                              "Label13",    "Edit1",        "Label14"};
    for (const char* name : enabled)
        EXPECT_TRUE(find(name)->isEnabled()) << name;
    for (const char* name : disabled)
        EXPECT_FALSE(find(name)->isEnabled()) << name;
    // The radio buttons are in this list on purpose: no mode is chosen for the user at the start.
    for (const char* name : {"Chkmgart", "Chkmglis", "Chkcgana", "ChkIvatomgart", "ChkIvatomglis",
                             "RadioButton1", "RadioButton2", "RadioButton3"})
        EXPECT_FALSE(qobject_cast<QAbstractButton*>(find(name))->isChecked()) << name;

    // The code boxes take any length and keep the case typed.
    for (const char* name : {"CodIVA1", "CodIVA2", "Edit1"}) {
        auto* edit = qobject_cast<QLineEdit*>(find(name));
        // 32767 is the limit a QLineEdit has when none is set, so a maxLength given to one of
        // these boxes fails here. With no validator, a wrong entry can be typed and has to be
        // dealt with later, not by the box.
        EXPECT_GE(edit->maxLength(), 32767) << name;
        EXPECT_EQ(edit->validator(), nullptr) << name;
    }

    auto* bar = qobject_cast<QProgressBar*>(find("Barrazza"));
    // The window has not been shown in this test, so isVisible would be false for the bar in any
    // case. isHidden tells whether the bar itself was hidden.
    EXPECT_FALSE(bar->isHidden());
    // A QProgressBar that was only built or reset reports one less than its minimum, so this holds
    // only if the value has been set.
    EXPECT_EQ(bar->value(), bar->minimum());
    EXPECT_FALSE(bar->isTextVisible());
    EXPECT_LT(bar->minimum(), bar->maximum()); // a 0..0 range would be a busy indicator
}

TEST_F(MainWindowLayout, FontsAndColours)
{
    // A QFont returns -1 for the point size when it was set in pixels, and the other way round.
    // The checks therefore also pin the unit: points for the window and the warnings, pixels for
    // the headings and the banner.
    EXPECT_EQ(window.font().pointSize(), 8);
    for (const char* name : {"Label1", "Label2", "Label3", "Label5", "Label12"}) {
        SCOPED_TRACE(name);
        const QFont font = find(name)->font();
        // family() gives the name that was asked for, even when no such font is installed. What is
        // really drawn is looked up through QFontInfo below.
        EXPECT_EQ(font.family(), "Arial");
        EXPECT_EQ(font.pixelSize(), 16);
        EXPECT_TRUE(font.bold());
        // Arial itself, or the font with its metrics standing in for it. (Qt's offscreen platform
        // on Windows looks for fonts only in Qt's own folder, where there are none.)
        const QString resolved = QFontInfo(font).family();
#ifdef Q_OS_WIN
        // Only the check of the resolved font is skipped; family, size and weight have already
        // been compared for this label.
        if (QFontDatabase::families().isEmpty())
            continue;
#endif
        EXPECT_TRUE(resolved == "Arial" || resolved == "Liberation Sans") << resolved.toStdString();
    }
    auto* banner = qobject_cast<QLabel*>(find("DBText1"));
    EXPECT_EQ(banner->font().family(), "Arial");
    EXPECT_EQ(banner->font().pixelSize(), 21);
    EXPECT_TRUE(banner->font().bold());
    EXPECT_TRUE(banner->alignment() & Qt::AlignHCenter);
    // The colour group is named because the palette's current group depends on whether the window
    // is active, and here it is not even shown.
    EXPECT_EQ(banner->palette().color(QPalette::Active, QPalette::WindowText), QColor(0, 0, 0x80));
    for (const char* name : {"Label15", "Label16"}) {
        QWidget* warning = find(name);
        EXPECT_TRUE(warning->font().bold()) << name;
        EXPECT_EQ(warning->font().pointSize(), 8) << name;
        EXPECT_EQ(warning->palette().color(QPalette::Active, QPalette::WindowText), QColor(0xFF, 0, 0))
            << name;
    }
    for (const char* name : {"Bevel1", "Bevel2", "Bevel3", "Bevel4"})
        EXPECT_NE(qobject_cast<QFrame*>(find(name))->frameShape(), QFrame::NoFrame) << name;
}

TEST_F(MainWindowLayout, ResizingKeepsTheButtonsStatusAndBarAtTheBottom)
{
    // A hidden widget gets its resize event only when it is shown, so the order is resize, show,
    // then processEvents; reading the places earlier could give the old layout.
    window.resize(800, 600);
    window.show();
    QApplication::processEvents();
    // The bottom controls keep their distance from the lower edge: 469 - 403 = 66 for the buttons
    // and 469 - 441 = 28 for the status line. Their x stays the same although the window is 161
    // pixels wider; only the bar grows in width.
    EXPECT_EQ(find("Button1")->geometry(), QRect(472, 600 - 66, 75, 30));
    EXPECT_EQ(find("Button2")->geometry(), QRect(551, 600 - 66, 75, 30));
    EXPECT_EQ(find("Label4")->pos(), QPoint(8, 600 - 28));
    EXPECT_EQ(find("Barrazza")->geometry(), QRect(0, 590, 800, 10));
    // Everything else stays put.
    EXPECT_EQ(find("Label1")->pos(), QPoint(24, 43));
    EXPECT_EQ(find("Bevel3")->geometry(), QRect(16, 283, 610, 78));
    EXPECT_EQ(find("DesCodIVA2")->geometry(), QRect(147, 130, 477, 21));

    // Going back to the opening size must give the opening places exactly, which a layout that
    // adds up small shifts at each resize could miss.
    window.resize(639, 469);
    QApplication::processEvents();
    EXPECT_EQ(find("Button1")->geometry(), QRect(472, 403, 75, 30));
    EXPECT_EQ(find("Barrazza")->geometry(), QRect(0, 459, 639, 10));
}

// Every text shows whole in its control, with the font the window really uses: check boxes and
// radio buttons as wide as their size hint (and as high as their text and mark), labels at their
// natural size, button captions within the button's margins.
TEST_F(MainWindowLayout, EveryTextFitsInItsControl)
{
#ifdef Q_OS_WIN
    // Qt's offscreen platform on Windows looks for fonts only in Qt's own folder, where there are none.
    if (QFontDatabase::families().isEmpty())
        GTEST_SKIP() << "no fonts";
#endif
    // Showing the window polishes its widgets, so the fonts and styles measured below are the ones
    // used for drawing.
    window.show();
    QApplication::processEvents();
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        SCOPED_TRACE(widget->objectName().toStdString() + " " + textOf(widget).toStdString());
        // The metrics are taken per widget, since headings, warnings and banner have fonts of
        // their own.
        const QFontMetrics metrics(widget->font());
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
            // The advance is measured on the raw caption, so an & that marks an Alt letter counts
            // as a drawn character and makes the check slightly stricter than the drawing needs.
            EXPECT_LE(metrics.horizontalAdvance(button->text()) + margin, button->width());
            EXPECT_LE(metrics.height(), button->height());
        } else if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)) {
            const bool radio = qobject_cast<QRadioButton*>(widget);
            // The mark can be taller than the text, and round and square marks have separate style
            // metrics, so the larger of text and mark has to fit the height.
            const int mark = widget->style()->pixelMetric(
                radio ? QStyle::PM_ExclusiveIndicatorHeight : QStyle::PM_IndicatorHeight, nullptr, widget);
            EXPECT_LE(widget->sizeHint().width(), widget->width());
            EXPECT_LE(std::max(metrics.height(), mark), widget->height());
        } else if (auto* label = qobject_cast<QLabel*>(widget); label && label->objectName() != "DBText1") {
            // Larger than the hint is accepted here; LabelsTakeTheirNaturalSizeAtTheirPlace asks
            // for equality. The banner is left out because it has a given size, not a natural one.
            EXPECT_GE(label->width(), label->sizeHint().width());
            EXPECT_GE(label->height(), label->sizeHint().height());
        }
    }
}

// No control lies on another (the frames are drawn around controls and left out), and controls
// side by side on one line keep at least 2 pixels apart. The summaries are tried with long counts.
TEST_F(MainWindowLayout, NoControlCoversOrTouchesItsNeighbour)
{
    // Without fonts (Qt's offscreen platform on Windows) the labels have no true size to check.
    if (QFontDatabase::families().isEmpty())
        GTEST_SKIP() << "no fonts";
    RunView& view = window;
    for (const RunView::Summary summary :
         {RunView::Summary::Label9, RunView::Summary::Label10, RunView::Summary::Label11})
        view.setSummaryText(summary, QStringLiteral("1234567/1234567"));
    view.setStatusText(QStringLiteral("Aggiornamento anagrafica articoli in corso..."));
    std::vector<QWidget*> controls;
    for (QWidget* widget : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // QLabel derives from QFrame, so testing for QFrame alone would drop the labels as well.
        // The second half of the condition keeps them and leaves out just the plain frames.
        if (!qobject_cast<QFrame*>(widget) || qobject_cast<QLabel*>(widget))
            controls.push_back(widget);
    }
    // Without this floor the loops below would pass with nothing to compare, for instance if the
    // controls were moved into a container and were no longer direct children.
    ASSERT_GE(controls.size(), 30u);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        // Starting at i + 1 compares each pair once and no control with itself.
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const QRect a = controls[i]->geometry();
            const QRect b = controls[j]->geometry();
            SCOPED_TRACE(controls[i]->objectName().toStdString() + " and " +
                         controls[j]->objectName().toStdString());
            EXPECT_FALSE(a.intersects(b));
            // QRect's bottom and right are the last pixels inside, so two controls that share even
            // a single pixel row count as being on one line.
            const bool sameLine = a.top() <= b.bottom() && b.top() <= a.bottom();
            if (sameLine) {
                // Whichever control is on the left, the other difference is negative and max drops
                // it. CodIVA1 covers x 104 to 144 and DesCodIVA1 starts at 147, so 147 - 144 - 1 =
                // 2 free pixels, which just passes.
                EXPECT_GE(std::max(b.left() - a.right(), a.left() - b.right()) - 1, 2);
            }
        }
    }
    // Everything within the window, and the frames' contents within their frames.
    for (QWidget* widget : controls)
        EXPECT_TRUE(window.rect().contains(widget->geometry())) << widget->objectName().toStdString();
    const std::pair<const char*, std::vector<const char*>> framed[] = {
        {"Bevel2", {"Chkmgart", "Chkmglis", "Chkcgana", "ChkIvatomgart", "ChkIvatomglis"}},
        {"Bevel1", {"Label6", "Label7", "Label8", "Label9", "Label10", "Label11"}},
        {"Bevel3", {"RadioButton1", "RadioButton2", "RadioButton3", "Label13", "Edit1", "Label14"}},
    };
    for (const auto& [frame, inside] : framed) {
        // One pixel is taken off each side so that nothing may lie on the frame's line. Bevel1
        // covers x 368 to 624 and y 192 to 252, which leaves 369 to 623 and 193 to 251 for its
        // labels.
        const QRect inner = find(frame)->geometry().adjusted(1, 1, -1, -1);
        for (const char* name : inside)
            EXPECT_TRUE(inner.contains(find(name)->geometry())) << name << " in " << frame;
    }
}

// Alt and a letter reach one control of the window: no two captions mark the same letter.
TEST_F(MainWindowLayout, EachAltLetterBelongsToOneControl)
{
    std::map<QChar, QString> owners;
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        const QString text = button->text();
        // The bound keeps text[i + 1] valid, so an & at the very end of a caption is passed over.
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (text[i] != u'&')
                continue;
            // A doubled & is drawn as a plain one and marks nothing. Both are skipped, otherwise
            // the second would be taken for a mark on the letter after it.
            if (text[i + 1] == u'&') {
                ++i;
                continue;
            }
            const QChar letter = text[i + 1].toLower();
            // emplace leaves an existing entry alone, so on a clash owner still points to the
            // first caption and the message can show both.
            const auto [owner, added] = owners.emplace(letter, text);
            EXPECT_TRUE(added) << "Alt+" << QString(letter).toStdString() << ": \""
                               << owner->second.toStdString() << "\" and \"" << text.toStdString() << "\"";
            break;
        }
    }
    // The floor keeps the test from passing because no caption marks a letter at all.
    EXPECT_GE(owners.size(), 5u);
}

// The name is noted before each press, so the first entry is where the walk starts, and afterwards
// the focus is one stop past the last name. A second walk has to set the focus again first.
QStringList tabWalk(QWidget& window, int presses)
{
    QStringList names;
    for (int i = 0; i < presses; ++i) {
        QWidget* focus = QApplication::focusWidget();
        names << (focus ? focus->objectName() : QStringLiteral("<none>"));
        QTest::keyClick(focus ? focus : &window, Qt::Key_Tab);
    }
    return names;
}

TEST_F(MainWindowLayout, OpensWithElaboraFocusedAndTabsInTheListedOrder)
{
    window.show();
    QApplication::setActiveWindow(&window);
    // focusWidget is null until the application has an active window, so the walk cannot start
    // before this wait succeeds.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "Button1");

    // Disabled controls and the progress bar are passed over.
    EXPECT_EQ(tabWalk(window, 10), QStringList({"Button1", "Button2", "Button3", "CodIVA1", "Button4",
                                                "CodIVA2", "Chkmgart", "Chkmglis", "Chkcgana", "Button1"}));

    // Ticking these makes the gross boxes, the mode buttons and the rounding box usable, which
    // adds four stops to the walk. The 14th name is Button1 again, which shows that the round
    // closes.
    for (const char* name : {"Chkmgart", "Chkmglis", "ChkIvatomgart", "ChkIvatomglis"})
        qobject_cast<QCheckBox*>(find(name))->setChecked(true);
    find("Button1")->setFocus();
    // The mode buttons are one stop, as a group of radio buttons is: Tab reaches the one last
    // chosen (the first while none was), the arrow keys move between them.
    EXPECT_EQ(
        tabWalk(window, 14),
        QStringList({"Button1", "Button2", "Button3", "CodIVA1", "Button4", "CodIVA2", "Chkmgart", "Chkmglis",
                     "Chkcgana", "ChkIvatomgart", "ChkIvatomglis", "RadioButton1", "Edit1", "Button1"}));
    QTest::mouseClick(find("RadioButton2"), Qt::LeftButton);
    ASSERT_TRUE(qobject_cast<QRadioButton*>(find("RadioButton2"))->isChecked());
    // Starting from the stop just before the mode buttons shows which of them Tab picks, without
    // walking the whole round.
    find("ChkIvatomglis")->setFocus();
    EXPECT_EQ(tabWalk(window, 3), QStringList({"ChkIvatomglis", "RadioButton2", "Edit1"}));
    QTest::mouseClick(find("RadioButton3"), Qt::LeftButton);
    ASSERT_TRUE(qobject_cast<QRadioButton*>(find("RadioButton3"))->isChecked());
    find("ChkIvatomglis")->setFocus();
    // Keeping the gross price enables its choice, the next stop.
    EXPECT_EQ(tabWalk(window, 4), QStringList({"ChkIvatomglis", "RadioButton3", "ChkIvatoVuoto", "Edit1"}));
}

// The keep-gross mode's choice: on the line of the frame's heading, ending where the mode's button
// ends, its text whole; usable only while that mode is chosen.
TEST_F(MainWindowLayout, TheKeepGrossChoiceSitsAboveItsModeAndFollowsIt)
{
    auto* choice = qobject_cast<QCheckBox*>(find("ChkIvatoVuoto"));
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->text(), "Lascia invariati i record senza prezzo IVATO");
    EXPECT_EQ(choice->geometry(), QRect(373, 267, 250, 17));
    if (!noFonts()) {
        EXPECT_LE(choice->sizeHint().width(), choice->width());
    }
    // 533 + 90 = 623 for the mode's button and 373 + 250 = 623 for the choice. The + 1 is there
    // because right() is the last pixel inside, 622.
    EXPECT_EQ(choice->x() + choice->width(), find("RadioButton3")->geometry().right() + 1);
    if (!noFonts()) {
        // The heading's width comes from its font, so whether it stays clear of the choice can
        // only be judged when there are fonts.
        EXPECT_LE(find("Label12")->geometry().right(), choice->x());
    }
    // The last row of the choice is 267 + 17 - 1 = 283, the same as the frame's top row, so there
    // is no pixel to spare downwards.
    EXPECT_LE(choice->geometry().bottom(), find("Bevel3")->y());

    EXPECT_FALSE(choice->isEnabled());
    qobject_cast<QCheckBox*>(find("Chkmgart"))->setChecked(true);
    qobject_cast<QCheckBox*>(find("ChkIvatomgart"))->setChecked(true);
    EXPECT_FALSE(choice->isEnabled()) << "no mode chosen yet";
    qobject_cast<QRadioButton*>(find("RadioButton3"))->setChecked(true);
    EXPECT_TRUE(choice->isEnabled());
    qobject_cast<QRadioButton*>(find("RadioButton1"))->setChecked(true);
    EXPECT_FALSE(choice->isEnabled()) << "the from-net mode stops at a blank price";
    qobject_cast<QRadioButton*>(find("RadioButton3"))->setChecked(true);
    // The customer lists were never ticked, so this leaves no gross price to compute. The choice
    // must go off although its mode was the last one chosen: it depends on both conditions.
    qobject_cast<QCheckBox*>(find("ChkIvatomgart"))->setChecked(false);
    EXPECT_FALSE(choice->isEnabled()) << "no price recomputed";
}

} // namespace
} // namespace sostavo::test

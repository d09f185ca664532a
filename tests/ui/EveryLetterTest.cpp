// Every letter of every text of the window and of its dialogs shows: each character is in the font
// the control draws it with (not left to a fallback, nor drawn as nothing), and the text fits in
// its control. And every dialog is owned by the window it came from, so that the system keeps it
// above that window.
#include "UiTestSupport.h"

#include "ui/PasswordDialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTest>

namespace sostavo::test
{
namespace
{

// A control's text as it shows: "&&" is an ampersand, a lone "&" marks the next letter.
QString shownText(const QString& text)
{
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

int widestLine(const QFontMetrics& metrics, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// Every visible label, button, check box, radio button and group box of root (root included).
void expectEveryLetterShows(QWidget& root)
{
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    widgets.prepend(&root);
    int texts = 0;
    for (QWidget* widget : widgets) {
        if (widget != &root && !widget->isVisibleTo(&root))
            continue;
        QString text;
        int room = -1; // -1: the control's size hint says whether the text fits
        const QFontMetrics metrics(widget->font());
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->textFormat() == Qt::RichText ||
                (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
                continue;
            text = shownText(label->text());
            if (label->wordWrap()) {
                // Wrapped, a text fits when each of its words does.
                for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+"))))
                    EXPECT_LE(metrics.horizontalAdvance(word), label->contentsRect().width())
                        << label->objectName().toStdString() << ": " << word.toStdString();
            } else {
                room = label->contentsRect().width() - 2 * label->margin();
            }
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            text = shownText(button->text());
            room = button->width() - button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        } else if (auto* box = qobject_cast<QAbstractButton*>(widget)) {
            text = shownText(box->text());
            EXPECT_LE(box->sizeHint().width(), box->width()) << box->objectName().toStdString();
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            text = shownText(group->title());
            room = group->width();
        } else if (widget == &root) {
            text = widget->windowTitle(); // drawn by the system, in its own font: only the letters
        } else {
            continue;
        }
        if (text.trimmed().isEmpty())
            continue;
        ++texts;
        const std::string name = widget->objectName().toStdString() + " \"" + text.toStdString() + "\"";
        if (room >= 0 && widget != &root) {
            EXPECT_LE(widestLine(metrics, text), room) << name;
        }
        if (widget == &root)
            continue;
        const QRawFont font = QRawFont::fromFont(widget->font());
        for (const char32_t c : text.toUcs4()) {
            if (QChar::isSpace(c))
                continue;
            EXPECT_TRUE(metrics.inFontUcs4(c)) << name << ": U+" << std::hex << unsigned(c);
            EXPECT_TRUE(font.supportsCharacter(c))
                << name << ": U+" << std::hex << unsigned(c) << " not in " << font.familyName().toStdString();
        }
    }
    EXPECT_GT(texts, 0) << root.objectName().toStdString();
}

class EveryLetter : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (noFonts())
            GTEST_SKIP() << "no fonts";
        db.addCode(QStringLiteral("20"), "Aliquota ordinaria 20%", 20);
        db.addCode(QStringLiteral("22"), "Aliquota ordinaria 22%", 22);
        db.addArticle("A1", "20", 100, 120);
        db.addArticle("A2", "20", 50, 60);
        db.cgana.records.push_back(fixture::makeRecord(
            db.cgana, {{QStringLiteral("Codice"), txt("C1")}, {QStringLiteral("Esenzioneiva"), txt("20")}}));
        db.tabgenerale.records.push_back(fixture::makeRecord(
            db.tabgenerale, {{QStringLiteral("Ragionesociale"), txt("Ditta Individuale IVA Iacopo")}}));
        db.write();
        ui = std::make_unique<WindowHarness>();
        ui->show();
    }

    void click(QWidget* parent, const char* name)
    {
        auto* button = parent->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    UiDatabase db;
    std::unique_ptr<WindowHarness> ui;
};

TEST_F(EveryLetter, TheMainWindowShowsEveryLetterOfItsTexts)
{
    // With every option enabled, long counts and a status line.
    for (const char* name : {"Chkmgart", "Chkmglis", "ChkIvatomgart", "ChkIvatomglis"})
        ui->find<QCheckBox>(name)->setChecked(true);
    RunView& view = ui->window;
    view.setSummaryText(RunView::Summary::Label9, QStringLiteral("1234567/1234567"));
    view.setStatusText(QStringLiteral("Aggiornamento anagrafica articoli in corso..."));
    QApplication::processEvents();
    expectEveryLetterShows(ui->window);
    // The capitals that the bitmap font lost under wine, in the font the 8-point texts use.
    EXPECT_TRUE(QRawFont::fromFont(ui->window.font()).supportsCharacter(U'I'));
}

// Each dialog the window opens, with the window it must be owned by.
TEST_F(EveryLetter, EveryDialogShowsEveryLetterAndIsOwnedByTheWindowItCameFrom)
{
    // A run first, for the history and its changes.
    QTest::keyClicks(ui->find<QLineEdit>("CodIVA1"), QStringLiteral("20"));
    QTest::keyClicks(ui->find<QLineEdit>("CodIVA2"), QStringLiteral("22"));
    ui->find<QCheckBox>("Chkmgart")->setChecked(true);
    click(&ui->window, "Button1");
    ASSERT_TRUE(ui->prompter->errors().empty());

    std::vector<QString> seen;
    std::vector<QDialog*> open; // the dialogs open now, innermost last
    ui->prompter->onModal = [&](QDialog& dialog) {
        SCOPED_TRACE(dialog.objectName().toStdString());
        seen.push_back(dialog.objectName());
        QWidget* opener = open.empty() ? static_cast<QWidget*>(&ui->window) : open.back();
        EXPECT_EQ(dialog.parentWidget(), opener);
        EXPECT_TRUE(dialog.isWindow());
        QApplication::processEvents();
        expectEveryLetterShows(dialog);
        if (dialog.objectName() == QLatin1String("FrmCercaIVA")) {
            // Owned, it stays where it always opened: in the middle of the screen.
            const QPoint centre = QRect(dialog.pos(), dialog.size()).center();
            const QPoint screenCentre = dialog.screen()->availableGeometry().center();
            EXPECT_LE((centre - screenCentre).manhattanLength(), 2);
        }
        open.push_back(&dialog);
        if (dialog.objectName() == QLatin1String("Cronologia"))
            click(&dialog, "Modifiche");
        open.pop_back();
    };
    for (const char* button : {"Button3", "Button4", "ButtonCodiciInUso", "ButtonPiuCodici",
                               "ButtonAnteprima", "ButtonCronologia"})
        click(&ui->window, button);
    ui->prompter->onModal = nullptr;
    EXPECT_EQ(seen, (std::vector<QString>{"FrmCercaIVA", "FrmCercaIVA", "CodiciInUso", "MorePairsDialog",
                                          "Anteprima", "Cronologia", "Modifiche"}));
    EXPECT_TRUE(ui->prompter->errors().empty());

    // The search dialog keeps its tool frame.
    EXPECT_TRUE(ui->dialog.windowFlags() & Qt::Tool);

    // The password of a protected table, asked in front of the window.
    for (const bool afterWrongPassword : {false, true}) {
        PasswordDialog password(QStringLiteral("mgart.DB"), afterWrongPassword, &ui->window);
        password.show();
        QApplication::processEvents();
        expectEveryLetterShows(password);
    }
}

} // namespace
} // namespace sostavo::test

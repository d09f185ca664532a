// The application's error box and the boxes behind the prompter; the show handler and its banner.
#include "UiTestSupport.h"

#include "data/Errors.h"
#include "ui/ErrorBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <new>

namespace sostavo::test
{
namespace
{

TEST(ErrorBoxText, AddsAFullStopToEachLineAfterACharacterAboveIt)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("abc"), QStringLiteral("abc.")},
        {QStringLiteral("abc."), QStringLiteral("abc.")},
        {QStringLiteral("abc!"), QStringLiteral("abc!")},  // '!' is below '.'
        {QStringLiteral("123"), QStringLiteral("123.")},   // digits are above it
        {QStringLiteral("abc/"), QStringLiteral("abc/.")}, // the next code after '.'
        {QStringLiteral("abc-"), QStringLiteral("abc-")},  // the code before it
        {QStringLiteral("(abc)"), QStringLiteral("(abc)")},
        {QStringLiteral("abc "), QStringLiteral("abc ")},
        {QStringLiteral("valore \"x\""), QStringLiteral("valore \"x\"")},
        {QStringLiteral("''abc'' is not a valid integer value"),
         QStringLiteral("''abc'' is not a valid integer value.")},
        {QStringLiteral("citt\u00e0"), QStringLiteral("citt\u00e0.")},
        {QString(), QString()},
        // Each line on its own: an error's text, then the line that says where.
        {QStringLiteral("Invalid floating point operation\nTabella \"Bolli.DB\", record n. 2."),
         QStringLiteral("Invalid floating point operation.\nTabella \"Bolli.DB\", record n. 2.")},
        {QStringLiteral("(abc)\nabc"), QStringLiteral("(abc)\nabc.")},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(errorBoxText(text), shown) << text.toStdString();
}

// runHandler catches what the handler throws, passes its text through the full stop rule and shows
// one error box. Nothing reaches the caller, or the throw would end this test.
TEST(RunHandler, ShowsWhateverEndsTheHandlerAndSwallowsIt)
{
    struct Case {
        const char* what;
        std::function<void()> handler;
        QString shown;
    };
    const Case cases[] = {
        {"store error", [] { throw StoreError(QStringLiteral("Tabella mgart.DB: file mancante")); },
         QStringLiteral("Tabella mgart.DB: file mancante.")},
        {"conversion error",
         [] {
             throw ConversionError(
                 QStringLiteral("Could not convert variant of type (Null) into type (String)"));
         },
         QStringLiteral("Could not convert variant of type (Null) into type (String)")}, // ')' is below '.'
        {"any standard exception", [] { throw std::runtime_error("qualcosa \xc3\xa8 andato storto"); },
         QStringLiteral("qualcosa \u00e8 andato storto.")},
        {"out of memory", [] { throw std::bad_alloc(); }, QStringLiteral("std::bad_alloc.")},
        {"anything else", [] { throw 42; }, QStringLiteral("Errore sconosciuto.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new prompter for each case, so the single box counted below belongs to this handler.
        FakePrompter prompter;
        runHandler(prompter, nullptr, c.handler);
        // ASSERT, because the next lines read shown[0].
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].kind, ShownBox::Kind::Error);
        EXPECT_EQ(prompter.shown[0].text, c.shown);
    }
    // A handler that returns normally is run and brings no box.
    FakePrompter prompter;
    bool ran = false;
    runHandler(prompter, nullptr, [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(prompter.shown.empty());
}

// The real boxes: a timer inspects the box once it is up and presses a button (or, with no
// button named, closes the box by its frame).
struct SeenBox {
    // What the box looked like while it was up, copied out because the box is gone once the call
    // that showed it returns.
    QString caption;
    QString text;
    // NoIcon until the box has been inspected, so a box that was not reached cannot pass for a
    // warning or an error.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
};

// Showing a message box blocks in an event loop of its own, so the inspection has to be scheduled
// beforehand. The zero timer fires once that loop runs, reads the box and ends it; only then does
// showBox return, with seen filled in. The button to press is given by its full text, with the '&'
// of its shortcut.
SeenBox whileBoxIsUp(const QString& press, const std::function<void()>& showBox)
{
    SeenBox seen;
    // seen is captured by reference: it outlives the timer's call, which happens while showBox is
    // still running below.
    QTimer::singleShot(0, [&seen, press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // EXPECT does not leave the function, so the null check after it is what prevents a crash.
        EXPECT_NE(box, nullptr);
        if (!box)
            return;
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* button : box->buttons())
            seen.buttons << button->text();
        // Sorted so that the expected lists do not depend on the order in which the box returns
        // its buttons; "&No" comes before "&Yes".
        seen.buttons.sort();
        seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        for (QAbstractButton* button : box->buttons()) {
            if (!press.isEmpty() && button->text() == press) {
                // The click ends the box, so nothing after it may touch the box again.
                button->click();
                return;
            }
        }
        // Reached with no button named, and also when none has the text asked for: the box still
        // goes away and the test fails on its expectations instead of hanging.
        box->close();
    });
    showBox();
    return seen;
}

// The third case closes the box by its frame, which must count as No although Yes is the default
// button.
TEST(MessageBoxPrompter, ConfirmationIsAWarningWithYesAsDefaultAndNo)
{
    MessageBoxPrompter prompter;
    for (const auto& [press, answer] :
         {std::pair{"&Yes", true}, std::pair{"&No", false}, std::pair{"", false}}) {
        SCOPED_TRACE(press);
        // Starts as the opposite of the expected answer, so the check passes only if the
        // prompter's answer was really assigned.
        bool yes = !answer;
        const SeenBox seen = whileBoxIsUp(QString::fromLatin1(press), [&] {
            yes = prompter.askConfirmation(nullptr, QStringLiteral("procedere?"));
        });
        EXPECT_EQ(yes, answer);
        EXPECT_EQ(seen.caption, "Warning");
        EXPECT_EQ(seen.text, "procedere?");
        EXPECT_EQ(seen.icon, QMessageBox::Warning);
        EXPECT_EQ(seen.buttons, QStringList({"&No", "&Yes"}));
        EXPECT_EQ(seen.defaultButton, "&Yes");
    }
}

// Both boxes are critical with a single button; the caption tells them apart, "Error" for a
// refusal and the program's name for an error.
TEST(MessageBoxPrompter, RefusalAndErrorBoxesHaveOneOkButton)
{
    MessageBoxPrompter prompter;
    const SeenBox refusal = whileBoxIsUp(QStringLiteral("OK"), [&] {
        prompter.showRefusal(nullptr, QStringLiteral("Codice IVA \"da sostituire\" errato o mancante"));
    });
    EXPECT_EQ(refusal.caption, "Error");
    EXPECT_EQ(refusal.text, "Codice IVA \"da sostituire\" errato o mancante");
    EXPECT_EQ(refusal.icon, QMessageBox::Critical);
    EXPECT_EQ(refusal.buttons, QStringList({"OK"}));

    const SeenBox error =
        whileBoxIsUp(QStringLiteral("OK"), [&] { prompter.showError(nullptr, QStringLiteral("abc.")); });
    EXPECT_EQ(error.caption, "Sostavo");
    EXPECT_EQ(error.text, "abc.");
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    EXPECT_EQ(error.buttons, QStringList({"OK"}));
}

TEST(ShowHandler, ShowsTheCompanyNameAndClearsTheStatusLine)
{
    UiDatabase db;
    db.tabgenerale.records.push_back(fixture::makeRecord(
        db.tabgenerale, {{QStringLiteral("Ragionesociale"), txt("Ferramenta Rossi S.r.l.")}}));
    // A second record, to show that the banner takes the first one.
    db.tabgenerale.records.push_back(
        fixture::makeRecord(db.tabgenerale, {{QStringLiteral("Ragionesociale"), txt("Seconda riga")}}));
    db.write();
    WindowHarness ui;
    RunView& view = ui.window;
    // The line is empty in a new window, so it needs a text before showing can be seen to clear
    // it.
    view.setStatusText(QStringLiteral("in corso..."));
    ui.show();
    EXPECT_EQ(ui.find<QLabel>("DBText1")->text(), "Ferramenta Rossi S.r.l.");
    EXPECT_TRUE(ui.find<QLabel>("Label4")->text().isEmpty());
    EXPECT_TRUE(ui.prompter->shown.empty());

    // Shown again: the status line is cleared again.
    view.setStatusText(QStringLiteral("in corso..."));
    // Hidden first, because Qt sends no show event to a window that is already visible.
    ui.window.hide();
    ui.show();
    EXPECT_TRUE(ui.find<QLabel>("Label4")->text().isEmpty());
}

// A missing table brings one error box, a table without records none. Either way the window opens
// and the banner is blank.
TEST(ShowHandler, AFailureShowsTheErrorAndTheWindowWithAnEmptyBanner)
{
    struct Case {
        const char* what;
        bool writeTable;
        // The number of error boxes expected.
        size_t errors;
    };
    for (const Case c : {Case{"missing table", false, 1}, Case{"empty table", true, 0}}) {
        SCOPED_TRACE(c.what);
        UiDatabase db;
        if (!c.writeTable)
            db.skip(db.tabgenerale);
        db.write();
        WindowHarness ui;
        ui.show();
        EXPECT_TRUE(ui.window.isVisible());
        EXPECT_TRUE(ui.find<QLabel>("DBText1")->text().isEmpty());
        const auto errors = ui.prompter->errors();
        ASSERT_EQ(errors.size(), c.errors);
        // Only the missing table has an error to read; errors[0] would be out of range for the
        // empty one.
        if (c.errors) {
            EXPECT_TRUE(errors[0].contains(QStringLiteral("tabgenerale"), Qt::CaseInsensitive))
                << errors[0].toStdString();
        }
    }
}

} // namespace
} // namespace sostavo::test

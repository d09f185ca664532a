/*
 * Asks for a table's password and keeps those that worked, so that later tables can be opened
 * without a new question. choosePassword() first tries the kept passwords against the caller's
 * test, then loops over ask() until one fits or no answer comes. ask() builds a fresh dialog for
 * each attempt, shows it through the window's prompter and reads the answer before the dialog is
 * destroyed. passwordFor() is the single-question path and leaves the kept list alone.
 */
#include "ui/PasswordDialog.h"

#include "ui/Prompter.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace sostavo
{

namespace
{

// The overwrite has to come first: after clear() the string no longer holds the characters to
// write over.
void wipe(QString& text)
{
    text.fill(QChar(u'\0'));
    text.clear();
}

} // namespace

PasswordDialog::PasswordDialog(const QString& tableName, bool afterWrongPassword, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PasswordTabella"));
    setWindowTitle(QStringLiteral("Tabella protetta da password"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* table = new QLabel(
        QStringLiteral("La tabella \"%1\" è protetta da password. Scrivere la sua password principale:")
            .arg(tableName),
        this);
    table->setObjectName(QStringLiteral("LabelTabellaProtetta"));
    table->setWordWrap(true);
    // The table name is put into the text, so plain text is forced: with the label's automatic
    // detection, a name containing something like "<b>" could be taken for markup.
    table->setTextFormat(Qt::PlainText);
    layout->addWidget(table);

    if (afterWrongPassword) {
        auto* wrong = new QLabel(
            QStringLiteral("Password errata per la tabella \"%1\": riprovare, oppure scegliere Annulla.")
                .arg(tableName),
            this);
        wrong->setObjectName(QStringLiteral("LabelPasswordErrata"));
        wrong->setWordWrap(true);
        wrong->setTextFormat(Qt::PlainText);
        wrong->setStyleSheet(QStringLiteral("color: #b00000;"));
        layout->addWidget(wrong);
    }

    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("EditPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    // Neither offered to the system's input helpers nor kept by them.
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                    Qt::ImhNoAutoUppercase);
    m_password->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(m_password);

    auto* help = new QLabel(
        QStringLiteral(
            "La password di Paradox protegge poco: chiunque abbia i file delle tabelle può leggerli con "
            "programmi pubblici, senza conoscerla. Sostavo la chiede per rispettare la scelta di chi ha "
            "protetto le tabelle. La password resta solo in memoria finché il programma è aperto, serve "
            "anche per le altre tabelle protette dalla stessa password e non viene scritta in nessun "
            "file."),
        this);
    help->setObjectName(QStringLiteral("LabelAvvisoPassword"));
    help->setWordWrap(true);
    help->setTextFormat(Qt::PlainText);
    layout->addWidget(help);

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("ButtonPasswordOK"));
    // As the default button, OK is also pressed by Enter in the password field.
    m_ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Annulla"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("ButtonPasswordAnnulla"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    m_password->setFocus();
    // As wide as a short paragraph, and as high as its wrapped lines need.
    setMinimumWidth(440);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    adjustSize();
}

PasswordDialog::~PasswordDialog()
{
    m_password->clear();
}

std::optional<QString> PasswordDialog::password() const
{
    // The result is Accepted only after OK, so a dialog that was cancelled or never run gives
    // nullopt. OK on an empty field gives an empty string, which callers must keep apart from a
    // cancel.
    if (result() != QDialog::Accepted)
        return std::nullopt;
    return m_password->text();
}

WindowPasswords::WindowPasswords(QWidget* window, std::function<Prompter*()> prompter)
    : m_window(window), m_prompter(std::move(prompter))
{
}

WindowPasswords::~WindowPasswords()
{
    for (QString& password : m_given)
        wipe(password);
}

std::optional<QString> WindowPasswords::passwordFor(const QString& tableName)
{
    return ask(tableName, false);
}

// With "a" and "b" kept and a table that wants "c", both are tried silently, then the user is
// asked. Typing "x" fails and brings the dialog back with the wrong-password line; typing "c"
// returns it and keeps it third. The loop has no limit on attempts: it ends on a password that
// fits or on nullopt from ask().
std::optional<QString> WindowPasswords::choosePassword(const QString& tableName, const Fits& fits)
{
    // fits must not lead back to something that adds to m_given, since growing the vector would
    // invalidate this iteration.
    for (const QString& password : m_given)
        if (fits(password))
            return password;
    // wrong is false for the first question alone, even if kept passwords have just failed: the
    // user has typed nothing wrong yet.
    for (bool wrong = false;; wrong = true) {
        std::optional<QString> given = ask(tableName, wrong);
        if (!given)
            return std::nullopt;
        if (fits(*given)) {
            remember(*given);
            return given;
        }
        wipe(*given);
    }
}

std::optional<QString> WindowPasswords::ask(const QString& tableName, bool afterWrongPassword)
{
    // Nullopt also stands for "nobody can be asked": no prompter function, a null prompter, or a
    // window already destroyed, which the QPointer turns into null. choosePassword() then stops
    // just as for a cancel.
    Prompter* prompter = m_prompter ? m_prompter() : nullptr;
    if (!m_window || !prompter)
        return std::nullopt;
    // A modal dialog already open blocks the main window, so the question is parented to that
    // dialog to appear in front of it.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = m_window;
    PasswordDialog dialog(tableName, afterWrongPassword, parent);
    prompter->runModal(dialog);
    return dialog.password();
}

void WindowPasswords::remember(const QString& password)
{
    // Duplicates are skipped, and new passwords go at the end because choosePassword() tries them
    // in this order.
    if (std::find(m_given.begin(), m_given.end(), password) == m_given.end())
        m_given.push_back(password);
}

} // namespace sostavo

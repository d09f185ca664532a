#pragma once
// The master password of a password-protected table, asked of the window's user, and the
// window's password source: the passwords the user gave, kept in memory only and for the life of
// the program, tried first on each protected table the program opens (a database's tables
// usually share one, as the engine's session gives one password to every table it opens), so
// that the user is asked only when none of them opens it.
#include "data/PasswordSource.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace sostavo
{

class Prompter;

// "Tabella protetta da password": the table's name, the password typed masked, OK and Annulla;
// after a wrong password it says so. Its help text says what a Paradox password protects.
class PasswordDialog : public QDialog
{
    Q_OBJECT
  public:
    // afterWrongPassword: the password just given for tableName was not its password.
    PasswordDialog(const QString& tableName, bool afterWrongPassword, QWidget* parent = nullptr);
    ~PasswordDialog() override; // the typed password is wiped from the box

    // The password given with OK; nullopt when the dialog was cancelled or closed.
    std::optional<QString> password() const;

  private:
    QLineEdit* m_password = nullptr;
    QPushButton* m_ok = nullptr;
};

class WindowPasswords : public PasswordSource
{
  public:
    // The dialogs go through prompter (which may change: it is asked each time), in front of the
    // window that is active then, or of window; none once window is gone.
    WindowPasswords(QWidget* window, std::function<Prompter*()> prompter);
    ~WindowPasswords() override; // the passwords given are wiped

    // Asks the user; with nothing to try the answer on, it is neither checked nor kept.
    std::optional<QString> passwordFor(const QString& tableName) override;
    // The passwords given before, in the order given, then the user, asked again after a wrong
    // password until the password fits or the dialog is cancelled.
    std::optional<QString> choosePassword(const QString& tableName, const Fits& fits) override;

  private:
    std::optional<QString> ask(const QString& tableName, bool afterWrongPassword);
    void remember(const QString& password);

    QPointer<QWidget> m_window;
    std::function<Prompter*()> m_prompter;
    std::vector<QString> m_given;
};

} // namespace sostavo

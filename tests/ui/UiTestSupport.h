#pragma once
// What the window tests share: a prompter that answers boxes as a test tells it and records
// them, a small database in a temporary folder under the alias "Vusk", and the main window with
// its search dialog and data module wired as start-up wires them.
#include "data/DM_Tutto.h"
#include "fixture/Schemas.h"
#include "ui/Prompter.h"
#include "ui/RicercaIVA.h"
#include "ui/VMain.h"

#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
// Readable failures for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace sostavo::test
{

struct ShownBox {
    enum class Kind { Confirmation, Refusal, Error, Question, Information };
    Kind kind;
    QString text;
};

class FakePrompter : public Prompter
{
  public:
    // Answers the confirmation; Yes unless told otherwise.
    std::function<bool(const QString& text)> onConfirmation = [](const QString&) { return true; };
    // Plays the user's part in a modal dialog that the window has just shown. When the dialog is
    // still open afterwards, it is closed by its close box.
    std::function<void(QDialog& dialog)> onModal;
    // Called as each error box comes up.
    std::function<void(const QString& text)> onError;
    // Answers the Italian yes/no questions; Yes (the default button) unless told otherwise.
    std::function<bool(const QString& text)> onQuestion = [](const QString&) { return true; };
    // Answers the save-file dialog: the path (empty: cancelled); the filter picked is the one
    // chooseFilter returns (the first when empty).
    std::function<QString(const QString& caption, const QString& suggested)> onSaveFile =
        [](const QString&, const QString&) { return QString(); };
    std::function<QString(const QStringList& filters)> chooseFilter;
    // Answers the folder dialog (empty: cancelled); folderStarts gets the folder each opened at.
    std::function<QString(const QString& caption)> onFolder = [](const QString&) { return QString(); };
    std::vector<QString> folderStarts;
    // Answers the open-file dialog: the path (empty: cancelled).
    std::function<QString(const QString& caption, const QStringList& filters)> onOpenFile =
        [](const QString&, const QStringList&) { return QString(); };
    // Plays the print dialog: sets up the printer (a PDF file, say) and says whether to print.
    std::function<bool(QPrinter& printer)> onPrinter = [](QPrinter&) { return false; };

    bool askConfirmation(QWidget* parent, const QString& text) override;
    void showRefusal(QWidget* parent, const QString& text) override;
    void showError(QWidget* parent, const QString& text) override;
    void runModal(QDialog& dialog) override;
    bool askYesNo(QWidget* parent, const QString& text) override;
    void showInformation(QWidget* parent, const QString& text) override;
    QString chooseSaveFile(QWidget* parent, const QString& caption, const QString& suggested,
                           const QStringList& filters, QString* chosenFilter = nullptr) override;
    QString chooseFolder(QWidget* parent, const QString& caption, const QString& start) override;
    QString chooseOpenFile(QWidget* parent, const QString& caption, const QString& start,
                           const QStringList& filters) override;
    bool choosePrinter(QWidget* parent, QPrinter& printer) override;

    std::vector<ShownBox> shown;
    std::vector<QString> errors() const; // texts of the error boxes, in order
};

// The seven tables, empty unless a test fills them, written into a temporary folder that the
// alias "Vusk" stands for until the database is destroyed.
class UiDatabase
{
  public:
    UiDatabase();
    ~UiDatabase();
    UiDatabase(const UiDatabase&) = delete;
    UiDatabase& operator=(const UiDatabase&) = delete;

    fixture::TableSpec codIva = fixture::codIvaTable();
    fixture::TableSpec mgart = fixture::mgartTable();
    fixture::TableSpec mglis = fixture::mglisTable();
    fixture::TableSpec cgana = fixture::cganaTable();
    fixture::TableSpec datiFatturazione = fixture::datiFatturazioneTable();
    fixture::TableSpec bolli = fixture::bolliTable();
    fixture::TableSpec tabgenerale = fixture::tabgeneraleTable();

    // A VAT code; a null description or rate leaves that field blank.
    void addCode(const QString& code, const FieldValue& description, const FieldValue& rate = {});
    void addCode(const QString& code, const char* description, double rate);
    // An article with its VAT code and its two prices as floating-point numbers.
    void addArticle(const char* code, const char* vat, double net, double gross);

    // Writes the seven files (a table emptied with skip() is not written).
    void write();
    void skip(fixture::TableSpec& tableSpec) { tableSpec.fileName.clear(); }

    QString path() const { return m_dir.path(); }

  private:
    QTemporaryDir m_dir;
};

// The main window, the search dialog and the data module, wired as start-up wires them, with a
// FakePrompter in place of the message boxes.
class WindowHarness
{
  public:
    WindowHarness();
    ~WindowHarness();
    WindowHarness(const WindowHarness&) = delete;
    WindowHarness& operator=(const WindowHarness&) = delete;

    // Shows the main window (its show handler runs) and waits until it is exposed.
    void show();

    template <typename Widget = QWidget> Widget* find(const char* name) const
    {
        Widget* widget = window.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << "no " << name;
        return widget;
    }
    template <typename Widget = QWidget> Widget* findInDialog(const char* name) const
    {
        Widget* widget = dialog.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << "no " << name << " in the dialog";
        return widget;
    }

    TVMainMenu window;
    TFrmCercaIVA dialog;
    std::unique_ptr<TDMTutto> dm;
    FakePrompter* prompter = nullptr; // owned by the window
};

// The user's configuration folder, where the alias file lives, points at a temporary one for the
// life of the object: a test never reads or writes the real alias file.
class ConfigHome
{
  public:
    ConfigHome();
    ~ConfigHome();
    ConfigHome(const ConfigHome&) = delete;
    ConfigHome& operator=(const ConfigHome&) = delete;

  private:
    QTemporaryDir m_dir;
    QByteArray m_old;
    bool m_hadOld;
};

FieldValue txt(const char* text);

// Clicks the push button of that object name inside parent; fails the test when it is missing or
// disabled.
void clickButton(QWidget* parent, const char* name);

// Qt's offscreen platform on Windows looks for fonts only in QT_QPA_FONTDIR, or else in Qt's own
// folder, where there are none: what depends on a text's measure is checked elsewhere there (the
// Windows platform's run of the layout tests in scripts/windows.sh).
bool noFonts();

} // namespace sostavo::test

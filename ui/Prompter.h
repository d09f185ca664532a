#pragma once
// Every modal box the program shows goes through a Prompter that the main window owns, so that
// tests can answer them without a nested event loop blocking in exec().
#include <QString>
#include <QStringList>

class QDialog;
class QPrinter;
class QWidget;

namespace sostavo
{

class Prompter
{
  public:
    virtual ~Prompter() = default;

    // Caption "Warning", warning icon, "&Yes" (the default) and "&No"; true only for Yes.
    virtual bool askConfirmation(QWidget* parent, const QString& text) = 0;
    // Caption "Error", error icon, one "OK" button.
    virtual void showRefusal(QWidget* parent, const QString& text) = 0;
    // The application's error box: caption "Sostavo", error icon, "OK". The text arrives as it
    // is to be shown (full stop already added).
    virtual void showError(QWidget* parent, const QString& text) = 0;
    // Shows a dialog modally and returns when it has closed.
    virtual void runModal(QDialog& dialog) = 0;
    // A question in Italian: caption "Sostavo", question icon, "&Sì" (the default) and "&No";
    // true only for Sì.
    virtual bool askYesNo(QWidget* parent, const QString& text) = 0;
    // A notice: caption "Sostavo", information icon, "OK".
    virtual void showInformation(QWidget* parent, const QString& text) = 0;
    // The file to save into, asked with the system's file dialog starting at suggested; filters
    // as QFileDialog takes them ("Testo (*.tsv)"), and *chosenFilter set to the one picked. Empty
    // when the user cancelled (which the base class does).
    virtual QString chooseSaveFile(QWidget* parent, const QString& caption, const QString& suggested,
                                   const QStringList& filters, QString* chosenFilter = nullptr);
    // A folder, asked with the system's folder dialog starting at start. Empty when cancelled.
    virtual QString chooseFolder(QWidget* parent, const QString& caption, const QString& start);
    // A file to read, asked with the system's file dialog starting at start; filters as
    // QFileDialog takes them. Empty when cancelled (which the base class does).
    virtual QString chooseOpenFile(QWidget* parent, const QString& caption, const QString& start,
                                   const QStringList& filters);
    // The print dialog for printer (where no printer can be reached, the choice of a PDF file to
    // print into); false when the user cancelled.
    virtual bool choosePrinter(QWidget* parent, QPrinter& printer);
};

// The real boxes.
class MessageBoxPrompter : public Prompter
{
  public:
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
};

} // namespace sostavo

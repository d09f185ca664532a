/*
 * Shows the program's modal questions, notices and file choosers with Qt's dialogs, and supplies
 * the base class's "cancelled" answers for the choosers. The message boxes add their own buttons,
 * so the captions are those written here, and each names a default and an escape button so that
 * Enter and Esc have a defined answer. Choosers report a cancel as an empty path or false. Calls
 * return once the user has answered, so callers can use the result at once.
 */
#include "ui/Prompter.h"
#include "ui/UserFolders.h"

#include "ui/ErrorBox.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>

namespace sostavo
{

namespace
{

// Shared by showRefusal() and showError(), which differ only in the caption. OK is the escape
// button too, so Esc and the window's close button dismiss the box like a click.
void showOkBox(QWidget* parent, const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::NoButton, parent);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

} // namespace

// The base choosers answer as if the user had cancelled, so a prompter that overrides just the
// pure virtual methods still gives callers a valid reply. The filter pointer is left untouched
// here.
QString Prompter::chooseSaveFile(QWidget*, const QString&, const QString&, const QStringList&, QString*)
{
    return {};
}

QString Prompter::chooseFolder(QWidget*, const QString&, const QString&)
{
    return {};
}

QString Prompter::chooseOpenFile(QWidget*, const QString&, const QString&, const QStringList&)
{
    return {};
}

bool Prompter::choosePrinter(QWidget*, QPrinter&)
{
    return false;
}

bool MessageBoxPrompter::askConfirmation(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), text, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    // Esc or closing the box counts as No, so the comparison below yields true for Yes alone,
    // while Enter accepts the default Yes.
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void MessageBoxPrompter::showRefusal(QWidget* parent, const QString& text)
{
    showOkBox(parent, QStringLiteral("Error"), text);
}

void MessageBoxPrompter::showError(QWidget* parent, const QString& text)
{
    showOkBox(parent, ApplicationTitle, text);
}

void MessageBoxPrompter::runModal(QDialog& dialog)
{
    dialog.exec();
}

bool MessageBoxPrompter::askYesNo(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Question, ApplicationTitle, text, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(QStringLiteral("&Sì"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void MessageBoxPrompter::showInformation(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Information, ApplicationTitle, text, QMessageBox::NoButton, parent);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

QString MessageBoxPrompter::chooseSaveFile(QWidget* parent, const QString& caption, const QString& suggested,
                                           const QStringList& filters, QString* chosenFilter)
{
    // The dialog opens on the caller's filter if one is given and not empty, otherwise on the
    // first in the list. value(0) yields an empty string for an empty list, where indexing would
    // be out of range.
    QString selected = chosenFilter && !chosenFilter->isEmpty() ? *chosenFilter : filters.value(0);
    const QString path = QFileDialog::getSaveFileName(parent, caption, suggested,
                                                      filters.join(QStringLiteral(";;")), &selected);
    // This is written after a cancel as well, so callers must look at the returned path, not at
    // the filter, to know whether a file was chosen.
    if (chosenFilter)
        *chosenFilter = selected;
    return path;
}

QString MessageBoxPrompter::chooseFolder(QWidget* parent, const QString& caption, const QString& start)
{
    return QFileDialog::getExistingDirectory(parent, caption, start);
}

QString MessageBoxPrompter::chooseOpenFile(QWidget* parent, const QString& caption, const QString& start,
                                           const QStringList& filters)
{
    return QFileDialog::getOpenFileName(parent, caption, start, filters.join(QStringLiteral(";;")));
}

bool MessageBoxPrompter::choosePrinter(QWidget* parent, QPrinter& printer)
{
    // Both branches set up the caller's printer and return true when printing can go ahead; the
    // caller need not know whether the pages go to paper or to a file.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        // No printer the program can reach (none installed, or no print support for the system):
        // the pages go to a PDF file.
        const QString start = QDir(documentsFolder()).filePath(printer.docName() + QStringLiteral(".pdf"));
        QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Salva come PDF"), start,
                                                    QStringLiteral("Documento PDF (*.pdf)"));
        // The printer is not changed until a path is known, so a cancel leaves its settings as
        // they were.
        if (path.isEmpty())
            return false;
        // "prova" becomes "prova.pdf", while "PROVA.PDF" is kept because the comparison ignores
        // case.
        if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            path += QStringLiteral(".pdf");
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    }
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Stampa"));
    return dialog.exec() == QDialog::Accepted;
}

} // namespace sostavo

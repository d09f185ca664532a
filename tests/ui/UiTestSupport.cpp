/*
 * Stands in for the user and the installed tables so that UI tests run unattended. A UiDatabase
 * collects records in memory, writes them as table files into its own folder and points the alias
 * "Vusk" there. WindowHarness then joins the window, the search dialog and a data module, and
 * gives the window a FakePrompter that records what would be shown and takes its answers from
 * callbacks set by the test. ConfigHome redirects XDG_CONFIG_HOME while it lives. The alias
 * override and the environment are shared by the whole process, so the lifetimes of these objects
 * matter.
 */
#include "UiTestSupport.h"

#include "data/Alias.h"

#include <QDialog>
#include <QFile>
#include <QFontDatabase>
#include <QPushButton>
#include <QTest>

namespace sostavo::test
{

bool FakePrompter::askConfirmation(QWidget*, const QString& text)
{
    // Recorded before the callback runs, so the callback already finds this box last in shown.
    shown.push_back({ShownBox::Kind::Confirmation, text});
    return onConfirmation(text);
}

void FakePrompter::showRefusal(QWidget*, const QString& text)
{
    shown.push_back({ShownBox::Kind::Refusal, text});
}

void FakePrompter::showError(QWidget*, const QString& text)
{
    shown.push_back({ShownBox::Kind::Error, text});
    if (onError)
        onError(text);
}

void FakePrompter::runModal(QDialog& dialog)
{
    // show() rather than exec(): no nested event loop starts, and onModal drives the dialog
    // synchronously.
    dialog.show();
    if (onModal)
        onModal(dialog);
    // onModal may have closed the dialog itself by accepting or rejecting it.
    if (dialog.isVisible())
        dialog.close();
}

bool FakePrompter::askYesNo(QWidget*, const QString& text)
{
    shown.push_back({ShownBox::Kind::Question, text});
    return onQuestion(text);
}

void FakePrompter::showInformation(QWidget*, const QString& text)
{
    shown.push_back({ShownBox::Kind::Information, text});
}

QString FakePrompter::chooseSaveFile(QWidget*, const QString& caption, const QString& suggested,
                                     const QStringList& filters, QString* chosenFilter)
{
    // value(0) yields an empty string for an empty filter list, where at(0) would be out of range.
    if (chosenFilter)
        *chosenFilter = chooseFilter ? chooseFilter(filters) : filters.value(0);
    return onSaveFile(caption, suggested);
}

QString FakePrompter::chooseFolder(QWidget*, const QString& caption, const QString& start)
{
    // Cancelled choices count too: a refused folder followed by a cancel leaves two entries.
    folderStarts.push_back(start);
    return onFolder(caption);
}

QString FakePrompter::chooseOpenFile(QWidget*, const QString& caption, const QString&,
                                     const QStringList& filters)
{
    return onOpenFile(caption, filters);
}

bool FakePrompter::choosePrinter(QWidget*, QPrinter& printer)
{
    return onPrinter(printer);
}

std::vector<QString> FakePrompter::errors() const
{
    std::vector<QString> texts;
    for (const ShownBox& box : shown) {
        if (box.kind == ShownBox::Kind::Error)
            texts.push_back(box.text);
    }
    return texts;
}

// qgetenv gives an empty array both for an unset and for an empty variable, so m_hadOld keeps the
// two apart for the destructor.
ConfigHome::ConfigHome()
    : m_old(qgetenv("XDG_CONFIG_HOME")), m_hadOld(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
}

ConfigHome::~ConfigHome()
{
    if (m_hadOld)
        qputenv("XDG_CONFIG_HOME", m_old);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

UiDatabase::UiDatabase()
{
    // The last one constructed wins: with two databases alive, the alias names the second folder.
    overrideAlias(QStringLiteral("Vusk"), m_dir.path());
}

UiDatabase::~UiDatabase()
{
    // Clears the override instead of restoring an earlier one, even if another UiDatabase is still
    // alive.
    overrideAlias(QStringLiteral("Vusk"), QString());
}

void UiDatabase::addCode(const QString& code, const FieldValue& description, const FieldValue& rate)
{
    // Only in memory until write() is called.
    codIva.records.push_back(fixture::makeRecord(codIva, {{QStringLiteral("Codice"), FieldValue::text(code)},
                                                          {QStringLiteral("Descrizione"), description},
                                                          {QStringLiteral("Percentuale"), rate}}));
}

void UiDatabase::addCode(const QString& code, const char* description, double rate)
{
    addCode(code, FieldValue::text(QString::fromUtf8(description)), FieldValue::floating(rate));
}

void UiDatabase::addArticle(const char* code, const char* vat, double net, double gross)
{
    mgart.records.push_back(
        fixture::makeRecord(mgart, {{QStringLiteral("Codice"), txt(code)},
                                    {QStringLiteral("CodiceIva"), txt(vat)},
                                    {QStringLiteral("Prezzounitario"), FieldValue::floating(net)},
                                    {QStringLiteral("Prezzoivato"), FieldValue::floating(gross)}}));
}

void UiDatabase::write()
{
    for (fixture::TableSpec* tableSpec :
         {&codIva, &mgart, &mglis, &cgana, &datiFatturazione, &bolli, &tabgenerale}) {
        // A table whose fileName is empty gets no file.
        if (!tableSpec->fileName.isEmpty())
            fixture::writeTable(m_dir.path(), *tableSpec);
    }
}

WindowHarness::WindowHarness()
{
    auto fake = std::make_unique<FakePrompter>();
    // Taken before the move, which leaves fake null; the window owns the object from then on.
    prompter = fake.get();
    window.setPrompter(std::move(fake));
    window.setSearchDialog(&dialog);
    dm = std::make_unique<TDMTutto>();
    dialog.setDataModule(dm.get());
    window.setDataModule(dm.get());
}

WindowHarness::~WindowHarness()
{
    dialog.hide();
    window.hide();
    // Members are destroyed after this body, so both let go of dm first.
    dialog.setDataModule(nullptr);
    window.setDataModule(nullptr);
}

void WindowHarness::show()
{
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
}

FieldValue txt(const char* text)
{
    return FieldValue::text(QString::fromUtf8(text));
}

void clickButton(QWidget* parent, const char* name)
{
    auto* button = parent->findChild<QPushButton*>(QString::fromLatin1(name));
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

bool noFonts()
{
    return QFontDatabase::families().isEmpty();
}

} // namespace sostavo::test

/*
 * Wires the main window's controls to their handlers, keeps the VAT descriptions and the banner in
 * step with the tables, and enables the price options to match the ticks. A typed or chosen code
 * changes a code box, whose signal leads through lookUpDescription to the description beside it.
 * The search dialog and the data module are handed in after construction, so the lookups, the
 * search buttons and FormShow leave them alone while they are absent. One prompter is shared by
 * the window, the search dialog and the password prompts.
 */
#include "ui/VMain.h"

#include "data/DM_Tutto.h"
#include "run/VatTableLookup.h"
#include "ui/ErrorBox.h"
#include "ui/PasswordDialog.h"
#include "ui/Prompter.h"
#include "ui/RicercaIVA.h"
#include "ui/WindowLook.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

namespace sostavo
{

// The password lambda reads m_prompter at each call, so a prompter set later is used without
// rebuilding m_passwords.
TVMainMenu::TVMainMenu(QWidget* parent)
    : QWidget(parent), m_prompter(std::make_unique<MessageBoxPrompter>()),
      m_passwords(std::make_shared<WindowPasswords>(this, [this] { return m_prompter.get(); }))
{
    setObjectName(QStringLiteral("VMainMenu"));
    createControls();
    createToolButtons();
    createPairsControls();
    createFolderButton();
    placeMainWindow(*this);

    // Connected last: the control pointers are null until createControls, and the starting values
    // it sets then trigger no handler.
    connect(CodIVA1, &QLineEdit::textChanged, this, [this] { CodIVA1Change(); });
    connect(CodIVA2, &QLineEdit::textChanged, this, [this] { CodIVA2Change(); });
    connect(Chkmgart, &QCheckBox::toggled, this, [this] { ChkmgartClick(); });
    connect(Chkmglis, &QCheckBox::toggled, this, [this] { ChkmglisClick(); });
    connect(ChkIvatomgart, &QCheckBox::toggled, this, [this] { ChkIvatomgartClick(); });
    connect(ChkIvatomglis, &QCheckBox::toggled, this, [this] { ChkIvatomgartClick(); });
    connect(RadioButton3, &QRadioButton::toggled, this, [this] { RadioButton3Toggled(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
}

// Detaches the dialog while the window is still whole: QWidget's destructor deletes the window's
// children, and this one belongs to its creator.
TVMainMenu::~TVMainMenu()
{
    setSearchDialog(nullptr);
}

void TVMainMenu::setSearchDialog(TFrmCercaIVA* dialog)
{
    if (m_searchDialog) {
        m_searchDialog->setPrompter(nullptr);
        // The dialog belongs to whoever created it: the window only owned it for the system.
        if (m_searchDialog->parentWidget() == this)
            m_searchDialog->setParent(nullptr, m_searchDialog->windowFlags());
    }
    m_searchDialog = dialog;
    if (m_searchDialog) {
        m_searchDialog->setPrompter(m_prompter.get());
        // Owned by the window it is opened from, so that the system keeps it above the window
        // (a click on the window no longer hides it behind) and with it on the task bar. It stays
        // a window of its own, with its own frame and place.
        m_searchDialog->setParent(this, m_searchDialog->windowFlags());
    }
}

void TVMainMenu::setDataModule(TDMTutto* dataModule)
{
    // The pointer is raw, so a module being replaced must still exist here; without the disconnect
    // its changes would go on refreshing the banner.
    if (m_dataModule)
        disconnect(m_dataModule->DataTabgenerale.get(), nullptr, this, nullptr);
    m_dataModule = dataModule;
    if (!m_dataModule)
        return;
    m_dataModule->usePasswords(m_passwords);
    connect(m_dataModule->DataTabgenerale.get(), &TDataSource::dataChanged, this,
            [this] { DataTabgeneraleChange(); });
}

void TVMainMenu::setPrompter(std::unique_ptr<Prompter> prompter)
{
    // Null brings back the message boxes. The assignment destroys the old prompter, so the
    // dialog's plain pointer must be renewed next.
    m_prompter = prompter ? std::move(prompter) : std::make_unique<MessageBoxPrompter>();
    if (m_searchDialog)
        m_searchDialog->setPrompter(m_prompter.get());
}

void TVMainMenu::guarded(const std::function<void()>& handler)
{
    runHandler(*m_prompter, this, handler);
}

void TVMainMenu::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Restoring from the task bar is no new showing of the window.
    if (event->spontaneous())
        return;
    // Only the first showing moves the focus, while FormShow runs at each showing by the program.
    if (!m_shownBefore) {
        m_shownBefore = true;
        Button1->setFocus();
    }
    FormShow();
}

// The bottom controls keep their distance from the lower edge: Button1, at 403 in a height of 469,
// goes to 434 in a height of 500.
void TVMainMenu::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeBottomControls();
}

// Also reached from Button2 through close(), so a run in progress refuses both ways of closing.
void TVMainMenu::closeEvent(QCloseEvent* event)
{
    if (m_runInProgress) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TVMainMenu::setStatusLine(const QString& text)
{
    Label4->setText(text);
    Label4->adjustSize();
}

// Needs a data module: FormShow checks for one, and DataTabgeneraleChange is connected only while
// one is set. A closed or empty table, or a null name, gives an empty banner.
QString TVMainMenu::bannerText() const
{
    TableStore& table = *m_dataModule->tabgenerale;
    if (!table.Active() || table.RecordCount() <= 0)
        return {};
    const FieldValue name = table.ReadField(QStringLiteral("Ragionesociale"));
    return name.isNull() ? QString() : name.toText();
}

void TVMainMenu::FormShow()
{
    setStatusLine(QString());
    guarded([this] {
        if (!m_dataModule)
            return;
        ensureOpenAndRefreshed(*m_dataModule->tabgenerale);
        DBText1->setText(bannerText());
    });
}

void TVMainMenu::DataTabgeneraleChange()
{
    // The banner follows its table quietly: a failure to read it belongs to the table
    // operation that moved the record, which reports it itself.
    try {
        DBText1->setText(bannerText());
    } catch (...) {
        DBText1->clear();
    }
}

void TVMainMenu::lookUpDescription(const QLineEdit* code, QLineEdit* description)
{
    guarded([this, code, description] {
        if (!m_dataModule)
            return;
        TableStore& table = *m_dataModule->CodIVA;
        // Opening comes before clearing, so when it throws the old description stays.
        ensureOpenAndRefreshed(table);
        description->clear();
        const QString text = descriptionOf(table, code->text());
        if (!text.isEmpty()) {
            description->setText(text);
            // Shows a long description from its beginning, since setText leaves the cursor at the
            // end.
            description->setCursorPosition(0);
        }
    });
}

void TVMainMenu::CodIVA1Change()
{
    lookUpDescription(CodIVA1, DesCodIVA1);
}

void TVMainMenu::CodIVA2Change()
{
    lookUpDescription(CodIVA2, DesCodIVA2);
}

void TVMainMenu::ChkmgartClick()
{
    ChkIvatomgart->setEnabled(Chkmgart->isChecked());
}

void TVMainMenu::ChkmglisClick()
{
    ChkIvatomglis->setEnabled(Chkmglis->isChecked());
}

void TVMainMenu::ChkIvatomgartClick()
{
    const bool pricesRecomputed = ChkIvatomgart->isChecked() || ChkIvatomglis->isChecked();
    for (QWidget* control : std::initializer_list<QWidget*>{Label12, RadioButton1, RadioButton2, RadioButton3,
                                                            Label13, Edit1, Label14})
        control->setEnabled(pricesRecomputed);
    if (!pricesRecomputed) {
        // An exclusive group refuses to uncheck its checked button.
        m_modeGroup->setExclusive(false);
        RadioButton1->setChecked(false);
        RadioButton2->setChecked(false);
        // Unchecking this one emits toggled, so RadioButton3Toggled disables ChkIvatoVuoto too.
        RadioButton3->setChecked(false);
        m_modeGroup->setExclusive(true);
        Edit1->setText(QStringLiteral("0"));
    }
}

void TVMainMenu::RadioButton3Toggled()
{
    // The choice belongs to the keep-gross mode alone: the other modes stop at a blank price.
    ChkIvatoVuoto->setEnabled(RadioButton3->isChecked());
}

void TVMainMenu::Button2Click()
{
    close();
}

void TVMainMenu::Button3Click()
{
    guarded([this] {
        if (!m_searchDialog)
            return;
        m_prompter->runModal(*m_searchDialog);
        // An empty choice leaves the box alone; a different code triggers CodIVA1Change, which
        // looks up the description.
        if (!m_searchDialog->CodIVAScelto().isEmpty())
            CodIVA1->setText(m_searchDialog->CodIVAScelto());
    });
}

void TVMainMenu::Button4Click()
{
    guarded([this] {
        if (!m_searchDialog)
            return;
        m_prompter->runModal(*m_searchDialog);
        if (!m_searchDialog->CodIVAScelto().isEmpty())
            CodIVA2->setText(m_searchDialog->CodIVAScelto());
    });
}

} // namespace sostavo

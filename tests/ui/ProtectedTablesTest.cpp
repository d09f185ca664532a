// Password-protected tables in the window: the password is asked, masked, when a protected table is
// first opened; a wrong one is said so and asked again; a password given opens every other table
// it protects without asking, and only a table with another password asks again; cancelled, the
// action says the table is protected. With the passwords given, the lookups, the codes in use, the
// preview, the run, its changes read back from the journal and its printed summary work as on
// tables in clear, and the passwords are in no file the program writes.
#include "UiTestSupport.h"

#include "data/journal/JournalCatalogue.h"
#include "fixture/ProtectTable.h"
#include "run/RunReport.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <gmock/gmock.h>

#include <deque>
#include <optional>

namespace sostavo::test
{
namespace
{

const QString Shared = QStringLiteral("Chiave-Ditta 1");  // every table but the customers'
const QString Customers = QStringLiteral("Clienti#2026"); // the customers' own

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
}

// The files under folder that hold one of the passwords, in UTF-8 or UTF-16.
QStringList filesHoldingPasswords(const QString& folder)
{
    QStringList holding;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QByteArray bytes = fileBytes(path);
        for (const QString& password : {Shared, Customers}) {
            const QByteArray utf16(reinterpret_cast<const char*>(password.utf16()), password.size() * 2);
            if (bytes.contains(password.toUtf8()) || bytes.contains(utf16))
                holding << path;
        }
    }
    return holding;
}

// A password dialog as the user met it.
struct Asked {
    QString table; // the text naming the table
    bool saidWrong = false;
    bool operator==(const Asked&) const = default;
};

void PrintTo(const Asked& asked, std::ostream* out)
{
    *out << asked.table.toStdString() << (asked.saidWrong ? " (after a wrong one)" : "");
}

Asked askedFor(const char* table, bool saidWrong = false)
{
    return {QStringLiteral("La tabella \"%1\" è protetta da password. Scrivere la sua password principale:")
                .arg(QLatin1String(table)),
            saidWrong};
}

class ProtectedTables : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The alias file and any settings go to a folder of the test's own.
        configBefore = qgetenv("XDG_CONFIG_HOME");
        hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        db.addCode(QStringLiteral("20"), "Aliquota ordinaria 20%", 20);
        db.addCode(QStringLiteral("22"), "Aliquota ordinaria 22%", 22);
        db.addArticle("A1", "20", 100, 120);
        db.addArticle("A2", "10", 50, 55);
        db.mglis.records.push_back(fixture::makeRecord(
            db.mglis,
            {{QStringLiteral("Codice_Articolo"), txt("A1")},
             {QStringLiteral("Codice_Listino"), txt("L1")},
             {QStringLiteral("Percentuale_IVA"), FieldValue::floating(20)},
             {QStringLiteral("Prezzo_Listino"), FieldValue::currency(Currency::fromCount(900000))},
             {QStringLiteral("Prezzo_Listino_Ivato"), FieldValue::currency(Currency::fromCount(1080000))}}));
        db.cgana.records.push_back(fixture::makeRecord(
            db.cgana, {{QStringLiteral("Codice"), txt("C1")}, {QStringLiteral("Esenzioneiva"), txt("20")}}));
        db.tabgenerale.records.push_back(fixture::makeRecord(
            db.tabgenerale, {{QStringLiteral("Ragionesociale"), txt("Ferramenta Rossi")}}));
        db.write();
        for (const QString& name : QDir(db.path()).entryList(QDir::Files))
            fixture::protectTable(QDir(db.path()).filePath(name),
                                  (name == fixture::CganaFile ? Customers : Shared).toUtf8());

        ui = std::make_unique<WindowHarness>();
        // Each password dialog takes the next answer (nullopt: Annulla); any other dialog is closed.
        ui->prompter->onModal = [this](QDialog& dialog) {
            if (dialog.objectName() != QLatin1String("PasswordTabella")) {
                if (onOtherDialog)
                    onOtherDialog(dialog);
                return;
            }
            auto* table = dialog.findChild<QLabel*>(QStringLiteral("LabelTabellaProtetta"));
            auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("EditPassword"));
            ASSERT_NE(table, nullptr);
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
            asked.push_back(
                {table->text(), dialog.findChild<QLabel*>(QStringLiteral("LabelPasswordErrata")) != nullptr});
            auto* help = dialog.findChild<QLabel*>(QStringLiteral("LabelAvvisoPassword"));
            ASSERT_NE(help, nullptr);
            EXPECT_THAT(help->text().toStdString(),
                        ::testing::HasSubstr("La password di Paradox protegge poco"));
            EXPECT_THAT(help->text().toStdString(), ::testing::HasSubstr("con programmi pubblici"));
            ASSERT_FALSE(answers.empty()) << "a password dialog nobody expected";
            const std::optional<QString> answer = answers.front();
            answers.pop_front();
            if (!answer) {
                QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("ButtonPasswordAnnulla")),
                                  Qt::LeftButton);
                return;
            }
            QTest::keyClicks(edit, *answer);
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("ButtonPasswordOK")),
                              Qt::LeftButton);
        };
    }

    void TearDown() override
    {
        if (hadConfig)
            qputenv("XDG_CONFIG_HOME", configBefore);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

    void click(QWidget* parent, const char* name)
    {
        auto* button = parent->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    QTemporaryDir config;
    QByteArray configBefore;
    bool hadConfig = false;
    UiDatabase db;
    std::unique_ptr<WindowHarness> ui;
    std::deque<std::optional<QString>> answers;
    std::vector<Asked> asked;
    std::function<void(QDialog&)> onOtherDialog;
};

TEST_F(ProtectedTables, APasswordGivenOpensEveryTableItProtectsAndOnlyAnotherOneIsAskedFor)
{
    // The company's name at the first showing: a wrong password first.
    answers = {QStringLiteral("chiave-ditta 1"), Shared};
    ui->show();
    EXPECT_EQ(asked, (std::vector<Asked>{askedFor("tabgenerale.DB"), askedFor("tabgenerale.DB", true)}));
    EXPECT_EQ(ui->find<QLabel>("DBText1")->text(), "Ferramenta Rossi");

    // The VAT table shares it: the descriptions come without a question.
    QTest::keyClicks(ui->find<QLineEdit>("CodIVA1"), QStringLiteral("20"));
    QTest::keyClicks(ui->find<QLineEdit>("CodIVA2"), QStringLiteral("22"));
    EXPECT_EQ(ui->find<QLineEdit>("DesCodIVA1")->text(), "Aliquota ordinaria 20%");
    EXPECT_EQ(asked.size(), 2u);

    // The codes in use read every table: only the customers' asks.
    answers = {Customers};
    int codesInUse = 0;
    onOtherDialog = [&](QDialog& dialog) {
        codesInUse += dialog.objectName() == QLatin1String("CodiciInUso");
    };
    click(&ui->window, "ButtonCodiciInUso");
    EXPECT_EQ(codesInUse, 1);
    EXPECT_EQ(asked.back(), askedFor("CGAna.DB"));
    EXPECT_EQ(asked.size(), 3u);

    // The preview, the run, its changes read back and its summary: nothing more is asked.
    for (const char* name : {"Chkmgart", "Chkmglis", "Chkcgana", "ChkIvatomgart", "ChkIvatomglis"})
        ui->find<QCheckBox>(name)->setChecked(true);
    ui->find<QRadioButton>("RadioButton1")->setChecked(true);
    ui->find<QLineEdit>("Edit1")->setText(QStringLiteral("2"));
    QTemporaryDir out;
    const auto exported = [&](QDialog& dialog, const QString& name) {
        const QString path = out.filePath(name);
        ui->prompter->onSaveFile = [path](const QString&, const QString&) { return path; };
        click(&dialog, "Esporta");
        return fileBytes(path);
    };
    QByteArray preview;
    onOtherDialog = [&](QDialog& dialog) {
        if (dialog.objectName() == QLatin1String("Anteprima"))
            preview = exported(dialog, QStringLiteral("anteprima.tsv"));
    };
    click(&ui->window, "ButtonAnteprima");
    EXPECT_EQ(preview, "Tabella\tChiave\tCampo\tValore precedente\tValore nuovo\n"
                       "mgart.DB\tCodice=A1\tCodiceIva\t20\t22\n"
                       "mgart.DB\tCodice=A1\tPrezzoivato\t120\t122\n"
                       "MGLis.DB\tCodice_Articolo=A1;Codice_Listino=L1\tPercentuale_IVA\t20\t22\n"
                       "MGLis.DB\tCodice_Articolo=A1;Codice_Listino=L1\tPrezzo_Listino_Ivato\t108\t109.8\n"
                       "CGAna.DB\tCodice=C1\tEsenzioneiva\t20\t22\n");

    click(&ui->window, "Button1");
    const std::vector<JournalSummary> runs = journalsOf(db.path());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].state, JournalSummary::State::Completed);
    EXPECT_THAT(ui->prompter->errors(), ::testing::IsEmpty());

    QByteArray kept;
    onOtherDialog = [&](QDialog& dialog) {
        if (dialog.objectName() == QLatin1String("Modifiche"))
            kept = exported(dialog, QStringLiteral("modifiche.tsv"));
        else if (dialog.objectName() == QLatin1String("Cronologia"))
            click(&dialog, "Modifiche");
        else if (dialog.objectName() == QLatin1String("SceltaRiepilogo"))
            click(&dialog, "Stampa"); // the summary alone
    };
    click(&ui->window, "ButtonCronologia");
    EXPECT_EQ(kept, preview);

    int prices = 0;
    forEachChangedPrice(runReport(*ui->dm, db.path(), runs[0].id), [&](const PriceChange&) { ++prices; });
    EXPECT_EQ(prices, 2); // the article's and the price-list row's VAT-inclusive prices
    const QString pdf = out.filePath(QStringLiteral("riepilogo.pdf"));
    ui->prompter->onPrinter = [pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    click(&ui->window, "ButtonRiepilogo");
    EXPECT_GT(QFileInfo(pdf).size(), 0);

    EXPECT_EQ(asked.size(), 3u);
    EXPECT_THAT(ui->prompter->errors(), ::testing::IsEmpty());
    EXPECT_THAT(filesHoldingPasswords(qEnvironmentVariable("XDG_DATA_HOME")), ::testing::IsEmpty());
    EXPECT_THAT(filesHoldingPasswords(config.path()), ::testing::IsEmpty());
    EXPECT_THAT(filesHoldingPasswords(out.path()), ::testing::IsEmpty());
    EXPECT_THAT(filesHoldingPasswords(db.path()), ::testing::IsEmpty());
}

TEST_F(ProtectedTables, CancelledTheActionSaysTheTableIsProtectedAndAsksAgainNextTime)
{
    answers = {std::nullopt};
    ui->show();
    EXPECT_EQ(asked, (std::vector<Asked>{askedFor("tabgenerale.DB")}));
    EXPECT_EQ(ui->find<QLabel>("DBText1")->text(), "");
    EXPECT_THAT(
        ui->prompter->errors(),
        ::testing::ElementsAre("La tabella \"tabgenerale.DB\" è protetta da password: per aprirla serve "
                               "la sua password principale, che non è stata data."));

    // The next action on a protected table asks again: a wrong password, then Annulla.
    answers = {QStringLiteral("Clienti#2026"), std::nullopt};
    QTest::keyClicks(ui->find<QLineEdit>("CodIVA1"), QStringLiteral("2"));
    EXPECT_EQ(asked, (std::vector<Asked>{askedFor("tabgenerale.DB"), askedFor("tabcodiva.DB"),
                                         askedFor("tabcodiva.DB", true)}));
    EXPECT_EQ(ui->prompter->errors().size(), 2u);
    EXPECT_TRUE(answers.empty());
}

} // namespace
} // namespace sostavo::test

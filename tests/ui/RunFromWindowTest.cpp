// "Elabora" from the window: a whole run on a fixture database, checked in the files afterwards;
// the window locked while the run is in progress; the progress bar as the run drives it.
#include "UiTestSupport.h"

#include "data/journal/JournalCatalogue.h"
#include "data/journal/RunJournal.h"
#include "data/store/ParadoxTable.h"
#include "run/KeptRuns.h"
#include "run/RunHistory.h"
#include "support/JournalCrash.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>
#include <map>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace sostavo::test
{
namespace
{

// With the heading and the labels of the price frame, which read as part of its controls.
const char* const LockedDuringRun[] = {"Button1",      "Button2",       "Button3",         "Button4",
                                       "CodIVA1",      "CodIVA2",       "Chkmgart",        "Chkmglis",
                                       "Chkcgana",     "ChkIvatomgart", "ChkIvatomglis",   "RadioButton1",
                                       "RadioButton2", "RadioButton3",  "Edit1",           "Label12",
                                       "Label13",      "Label14",       "ButtonPiuCodici", "ButtonCartella"};

// Every record of a table, field by field, read back from its file with a fresh handle.
std::vector<std::map<QString, FieldValue>> readBack(const QString& fileName, const QString& index,
                                                    const QStringList& fields)
{
    ParadoxTable table(QStringLiteral("Vusk"), fileName, index);
    table.SetActive(true);
    std::vector<std::map<QString, FieldValue>> records;
    // The count is read once and bounds the walk, with no test for the end of the table. An empty
    // table gives an empty vector, so callers assert the size before they index into it.
    const int count = table.RecordCount();
    table.First();
    for (int i = 0; i < count; ++i) {
        // Next() comes before reading, from the second record on. For three records it is called
        // twice, so the cursor stays on the last record instead of stepping past it.
        if (i > 0)
            table.Next();
        std::map<QString, FieldValue> record;
        // The record holds just the fields asked for; callers read them with at(), which throws on
        // a field missing from their list.
        for (const QString& field : fields)
            record[field] = table.ReadField(field);
        records.push_back(record);
    }
    return records;
}

// A small database with known records, a window on it, and helpers that drive the controls as a
// user would. SetUp() writes the tables before the window exists; a test then fills the window in,
// presses the button and compares boxes, labels and files. Results are read from the files and not
// from the records held in db, which keep their starting values.
class RunFromWindow : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        db.addCode(QStringLiteral("20"), "Aliquota ordinaria 20%", 20);
        db.addCode(QStringLiteral("22"), "Aliquota ordinaria 22%", 22);
        // One article is under the code to replace and one is not, so a run from 20 to 22 must
        // rewrite A1 and leave A2 as it is, while both count in the total.
        db.addArticle("A1", "20", 100, 120);
        db.addArticle("A2", "10", 50, 55);
        auto customer = [&](const char* code, FieldValue vat) {
            db.cgana.records.push_back(fixture::makeRecord(
                db.cgana, {{QStringLiteral("Codice"), txt(code)}, {QStringLiteral("Esenzioneiva"), vat}}));
        };
        customer("C1", txt("20"));
        // A customer with a null code between two that match: the walk must pass over it and still
        // reach C3.
        customer("C2", FieldValue());
        customer("C3", txt("20"));
        // Both fields of this one record hold the old code. The record below has one field at 20
        // and one at 21, which shows that fields are replaced one by one and not by record.
        db.datiFatturazione.records.push_back(
            fixture::makeRecord(db.datiFatturazione, {{QStringLiteral("Divisione"), txt("D1")},
                                                      {QStringLiteral("IvaSpeseTrasporto"), txt("20")},
                                                      {QStringLiteral("IvaSpeseIncasso"), txt("20")}}));
        db.bolli.records.push_back(
            fixture::makeRecord(db.bolli, {{QStringLiteral("CodiceIVABolli"), txt("20")},
                                           {QStringLiteral("CodiceIVASpesePostali"), txt("21")}}));
        db.tabgenerale.records.push_back(
            fixture::makeRecord(db.tabgenerale, {{QStringLiteral("Ragionesociale"), txt("Ditta di prova")}}));
        // Until here the records exist in memory alone; the window opened next works on the files.
        db.write();
        ui = std::make_unique<WindowHarness>();
        ui->show();
    }

    template <typename Widget = QWidget> Widget* find(const char* name) { return ui->find<Widget>(name); }
    void tick(const char* name) { find<QCheckBox>(name)->setChecked(true); }
    QString textOf(const char* label) { return find<QLabel>(label)->text(); }

    // Codes, articles with their gross price from net to 2 decimals, and customers.
    void fillTheWindow(const char* mode = "RadioButton1")
    {
        // keyClicks() adds to the text already in the box, so a second call on the same window
        // needs both code boxes cleared first, or "20" would become "2020". Edit1 is set with
        // setText() and needs no clearing.
        QTest::keyClicks(find<QLineEdit>("CodIVA1"), QStringLiteral("20"));
        QTest::keyClicks(find<QLineEdit>("CodIVA2"), QStringLiteral("22"));
        tick("Chkmgart");
        tick("ChkIvatomgart");
        tick("Chkcgana");
        // A null mode leaves the radio buttons untouched, for the test of a run with no
        // calculation chosen.
        if (mode)
            find<QRadioButton>(mode)->setChecked(true);
        find<QLineEdit>("Edit1")->setText(QStringLiteral("2"));
    }

    std::map<QString, bool> enabledStates()
    {
        std::map<QString, bool> states;
        for (const char* name : LockedDuringRun)
            states[QString::fromLatin1(name)] = find(name)->isEnabled();
        // The two description boxes are recorded but are not in LockedDuringRun. Tests compare
        // their state before and after a run and claim nothing about it during one.
        for (const char* name : {"DesCodIVA1", "DesCodIVA2"})
            states[QString::fromLatin1(name)] = find(name)->isEnabled();
        return states;
    }

    // The click is handled before this returns, with the run and its boxes inside it, so callers
    // can check the outcome on the next line. Hooks for something that happens during the run must
    // be set beforehand.
    void pressElabora() { QTest::mouseClick(find<QPushButton>("Button1"), Qt::LeftButton); }

    // The seven tables' bytes, by file name.
    std::map<QString, QByteArray> tableFiles() const
    {
        // Comparing two of these maps also catches a table file that was added or removed, since
        // the names are keys. Other files in the folder do not count.
        std::map<QString, QByteArray> files;
        for (const QString& name : QDir(db.path()).entryList({QStringLiteral("*.DB")}, QDir::Files)) {
            QFile file(db.path() + u'/' + name);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            files[name] = file.readAll();
        }
        return files;
    }

    // The second article moves under the old code with both prices blank: the run in the
    // from-net mode changes the first article, then stops at this one.
    void blankTheSecondArticle()
    {
        ParadoxTable articles(QStringLiteral("Vusk"), QStringLiteral("mgart.DB"), QStringLiteral("Codice"));
        articles.SetActive(true);
        // A failed assertion here leaves this helper but not the test that called it.
        ASSERT_TRUE(articles.FindKey(txt("A2")));
        // The order matters: find the record, open it for editing, write the fields, then post.
        // The code is written too because A2 starts under 10, which a run from 20 would pass over
        // without needing its prices.
        articles.Edit();
        articles.WriteField(QStringLiteral("CodiceIva"), txt("20"));
        articles.WriteField(QStringLiteral("Prezzounitario"), FieldValue());
        articles.WriteField(QStringLiteral("Prezzoivato"), FieldValue());
        articles.Post();
    }

    // The kinds in the order shown, so one comparison checks which boxes came up, how many and in
    // what sequence.
    std::vector<ShownBox::Kind> kindsShown() const
    {
        std::vector<ShownBox::Kind> kinds;
        for (const ShownBox& box : ui->prompter->shown)
            kinds.push_back(box.kind);
        return kinds;
    }

    // Declared before the window because members are destroyed in reverse order: the window goes
    // first, while the database it works on still exists.
    UiDatabase db;
    std::unique_ptr<WindowHarness> ui;
};

TEST_F(RunFromWindow, ChangesTheTablesAndShowsTheSummaries)
{
    fillTheWindow();
    pressElabora();

    // A run that succeeds shows the confirmation and nothing after it; its outcome is in the
    // labels.
    ASSERT_EQ(ui->prompter->shown.size(), 1u);
    EXPECT_EQ(ui->prompter->shown[0].kind, ShownBox::Kind::Confirmation);
    EXPECT_EQ(ui->prompter->shown[0].text,
              QStringLiteral("Attenzione, Si raccomanda di effettuare una copia di backup "
                             "prima di iniziare l'elaborazione, procedere?"));
    // Records handled out of those in the table: A1 of two articles here, and C1 and C3 of three
    // customers below.
    EXPECT_EQ(textOf("Label9"), "1/2");
    EXPECT_EQ(textOf("Label10"), "0/0"); // not run
    EXPECT_EQ(textOf("Label11"), "2/3");
    // The labels' right edges stay at x = 618 whatever their text, so a longer count such as
    // "206/241" grows to the left.
    for (const char* summary : {"Label9", "Label10", "Label11"})
        EXPECT_EQ(find(summary)->x() + find(summary)->width(), 618) << summary;
    EXPECT_TRUE(textOf("Label4").isEmpty());
    EXPECT_TRUE(find("Barrazza")->isHidden());

    const QString code = QStringLiteral("Codice");
    const QString vat = QStringLiteral("CodiceIva");
    const QString gross = QStringLiteral("Prezzoivato");
    const auto articles = readBack(QStringLiteral("mgart.DB"), code, {code, vat, gross});
    ASSERT_EQ(articles.size(), 2u);
    EXPECT_EQ(articles[0].at(vat), txt("22"));
    // The net price of 100 with 22% added gives 122. The old gross price of 120 plays no part in
    // this mode.
    EXPECT_EQ(articles[0].at(gross), FieldValue::floating(122));
    EXPECT_EQ(articles[1].at(vat), txt("10"));
    EXPECT_EQ(articles[1].at(gross), FieldValue::floating(55));

    const QString exemption = QStringLiteral("Esenzioneiva");
    const auto customers = readBack(QStringLiteral("CGAna.DB"), code, {code, exemption});
    ASSERT_EQ(customers.size(), 3u);
    EXPECT_EQ(customers[0].at(exemption), txt("22"));
    // A null code stays null; it is neither given the new code nor turned into an empty text.
    EXPECT_EQ(customers[1].at(exemption), FieldValue());
    EXPECT_EQ(customers[2].at(exemption), txt("22"));

    // These two tables are converted along with the articles and customers. In the stamps' record
    // 20 becomes 22, while 21 in the field beside it stays.
    const auto invoicing = readBack(QStringLiteral("Dati_Fatturazione.DB"), QStringLiteral("Divisione"),
                                    {QStringLiteral("IvaSpeseTrasporto"), QStringLiteral("IvaSpeseIncasso")});
    ASSERT_EQ(invoicing.size(), 1u);
    EXPECT_EQ(invoicing[0].at(QStringLiteral("IvaSpeseTrasporto")), txt("22"));
    EXPECT_EQ(invoicing[0].at(QStringLiteral("IvaSpeseIncasso")), txt("22"));
    const auto stamps = readBack(QStringLiteral("Bolli.DB"), QString(),
                                 {QStringLiteral("CodiceIVABolli"), QStringLiteral("CodiceIVASpesePostali")});
    ASSERT_EQ(stamps.size(), 1u);
    EXPECT_EQ(stamps[0].at(QStringLiteral("CodiceIVABolli")), txt("22"));
    EXPECT_EQ(stamps[0].at(QStringLiteral("CodiceIVASpesePostali")), txt("21"));
}

TEST_F(RunFromWindow, AfterAnErrorThatChangedTablesTheWindowOffersToRestoreThem)
{
    using Kind = ShownBox::Kind;
    // Both answers are tried on one fixture, keeping first. That round leaves A1 changed, so its
    // last lines put the code back for the round that restores.
    for (const bool restore : {false, true}) {
        SCOPED_TRACE(restore ? "restore" : "keep");
        blankTheSecondArticle();
        // Taken after the prices are blanked, so "restored" means the tables as this run found
        // them, blanks included, and not as SetUp() wrote them.
        const auto before = tableFiles();
        // Without this the first round's boxes would still be at the front of the list and the
        // sequence below would not match in the second.
        ui->prompter->shown.clear();
        ui->prompter->onQuestion = [&](const QString&) { return restore; };
        find<QLineEdit>("CodIVA1")->clear();
        find<QLineEdit>("CodIVA2")->clear();
        fillTheWindow();
        pressElabora();

        // The error box comes first, as it is, then the question, then what came of the answer.
        EXPECT_EQ(kindsShown(),
                  (std::vector<Kind>{Kind::Confirmation, Kind::Error, Kind::Question, Kind::Information}));
        ASSERT_GE(ui->prompter->errors().size(), 1u);
        // The message has two lines: the conversion error, then the table, the record's key and
        // the field where the run stopped.
        EXPECT_EQ(ui->prompter->errors().front(),
                  "Could not convert variant of type (Null) into type (Double)\n"
                  "Tabella \"mgart.DB\", record con Codice = \"A2\", campo \"Prezzoivato\".");
        const QString answer = ui->prompter->shown.back().text;
        if (!restore) {
            // Kept as they are: the way back stays open, and the user is told where it is.
            EXPECT_TRUE(answer.startsWith("Le tabelle restano come le ha lasciate l'elaborazione."));
            EXPECT_TRUE(answer.contains("\"Cronologia…\" e il pulsante \"Annulla elaborazione\""));
            // The text ends with a command the user can paste, so the folder is in native form and
            // quoted for the shell.
            EXPECT_TRUE(answer.endsWith(QStringLiteral("sostavo-run --db %1 --undo")
                                            .arg(shellQuoted(QDir::toNativeSeparators(db.path())))))
                << answer.toStdString();
        }
        // The status line and the bar still show where the run stopped: on the second article.
        EXPECT_EQ(textOf("Label4"), "Aggiornamento anagrafica articoli in corso...");
        EXPECT_FALSE(find("Barrazza")->isHidden());
        // A1 moved the bar to 1 of 2. A2 stopped the run before its own step, and the bar is not
        // reset, whichever answer is given.
        EXPECT_EQ(find<QProgressBar>("Barrazza")->value(), 1);
        EXPECT_EQ(find<QProgressBar>("Barrazza")->maximum(), 2);
        if (restore)
            EXPECT_EQ(tableFiles(), before);
        else
            EXPECT_NE(tableFiles(), before);
        EXPECT_FALSE(ui->window.isRunInProgress());
        if (!restore) {
            // The history keeps the stopped run on one line, though its error says where on a
            // line of its own.
            const QStringList history = historyLines(db.path());
            ASSERT_FALSE(history.isEmpty());
            EXPECT_THAT(
                history.constLast().toStdString(),
                ::testing::HasSubstr("[fermata da un errore (Could not convert variant of type (Null) "
                                     "into type (Double) Tabella \"mgart.DB\", record con Codice = "
                                     "\"A2\", campo \"Prezzoivato\".)]"));
            // Put the first article back under the old code for the second round.
            ParadoxTable articles(QStringLiteral("Vusk"), QStringLiteral("mgart.DB"),
                                  QStringLiteral("Codice"));
            articles.SetActive(true);
            ASSERT_TRUE(articles.FindKey(txt("A1")));
            articles.Edit();
            // The code alone is put back. The gross price stays at 122, which does no harm because
            // the next run computes it again from the net. With A1 still under 22, that run would
            // reach A2 without having changed an article.
            articles.WriteField(QStringLiteral("CodiceIva"), txt("20"));
            articles.Post();
        }
    }
}

TEST_F(RunFromWindow, AnErrorBeforeAnyChangeAsksNothingMore)
{
    fillTheWindow();
    // The customers' table is gone although the run is asked to change it. The snapshot is taken
    // after the removal, so the comparison at the end is about what the run did and not about the
    // missing file.
    QFile::remove(db.path() + QStringLiteral("/CGAna.DB"));
    const auto before = tableFiles();
    pressElabora();
    EXPECT_EQ(kindsShown(),
              (std::vector<ShownBox::Kind>{ShownBox::Kind::Confirmation, ShownBox::Kind::Error}));
    EXPECT_EQ(tableFiles(), before);
}

TEST_F(RunFromWindow, ARunInterruptedByACrashIsUndoneWhenTheProgramStarts)
{
    const auto before = tableFiles();
    fillTheWindow();
    pressElabora();
    // The run must have changed something, or the final comparison with the starting files would
    // pass without any recovery.
    ASSERT_NE(tableFiles(), before);
    // The journal as a crash just before its end would leave it.
    const std::vector<JournalSummary> journals = journalsOf(db.path());
    ASSERT_EQ(journals.size(), 1u);
    reopenAsInterrupted(journals[0].path);
    // Checks the set-up itself: the catalogue must read the journal as interrupted before the
    // recovery is tried.
    ASSERT_EQ(journalsOf(db.path())[0].state, JournalSummary::State::Interrupted);
#ifndef Q_OS_WIN
    // A FIFO under a journal's name beside it, which the start never waits on.
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(journalFolder() + QStringLiteral("/estraneo.open")).constData(), 0600), 0);
#endif

    ui->prompter->shown.clear();
    ui->window.recoverInterruptedRuns();
    // The user is told of the recovery and not asked about it: one information box and no
    // question.
    EXPECT_EQ(kindsShown(), std::vector<ShownBox::Kind>{ShownBox::Kind::Information});
    ASSERT_FALSE(ui->prompter->shown.empty());
    EXPECT_TRUE(
        ui->prompter->shown[0].text.contains(QStringLiteral("codice IVA \"20\" sostituito con \"22\"")));
    EXPECT_TRUE(ui->prompter->shown[0].text.contains(QStringLiteral("è stata annullata")));
    EXPECT_EQ(tableFiles(), before);

    // Nothing more to recover at the next start.
    ui->prompter->shown.clear();
    // The first call settled the interrupted run, so a second one finds nothing to undo and stays
    // silent.
    ui->window.recoverInterruptedRuns();
    EXPECT_TRUE(ui->prompter->shown.empty());
}

// A run interrupted after the window started (by another program on this computer, or through
// this folder's other spelling) is recovered when "Elabora" is pressed, as sostavo-run does before
// a run: the box says so, and the run then goes on from the tables as before the interrupted one.
TEST_F(RunFromWindow, ElaboraRecoversAnInterruptedRunFirstAndThenRuns)
{
    const auto before = tableFiles();
    fillTheWindow();
    pressElabora();
    const auto after = tableFiles();
    ASSERT_NE(after, before);
    reopenAsInterrupted(journalsOf(db.path()).back().path);

    ui->prompter->shown.clear();
    pressElabora();
    // The recovery is reported before the confirmation, so the user agrees to the new run knowing
    // the tables were put back.
    EXPECT_EQ(kindsShown(),
              (std::vector<ShownBox::Kind>{ShownBox::Kind::Information, ShownBox::Kind::Confirmation}));
    ASSERT_FALSE(ui->prompter->shown.empty());
    EXPECT_TRUE(ui->prompter->shown[0].text.contains(QStringLiteral("è stata annullata")))
        << ui->prompter->shown[0].text.toStdString();
    // Recovery takes the tables back to the first state, and the same 20 to 22 run from there
    // gives the same bytes as before. The journal states below show that both steps took place.
    EXPECT_EQ(tableFiles(), after) << "recovered, then run again";
    const std::vector<JournalSummary> journals = journalsOf(db.path());
    ASSERT_EQ(journals.size(), 2u);
    EXPECT_EQ(journals[0].state, JournalSummary::State::RolledBack);
    EXPECT_EQ(journals[1].state, JournalSummary::State::Completed);
}

TEST_F(RunFromWindow, AnsweringNoTouchesNothing)
{
    fillTheWindow();
    QFile file(db.path() + QStringLiteral("/CGAna.DB"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    // Closed before the click so that the test holds no handle on the table while the window
    // works.
    file.close();
    ui->prompter->onConfirmation = [](const QString&) { return false; };
    pressElabora();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_EQ(ui->prompter->shown.size(), 1u);
    EXPECT_EQ(textOf("Label11"), "0/0");
}

TEST_F(RunFromWindow, TheWindowIsLockedWhileTheRunWalksTheTables)
{
    fillTheWindow();
    tick("Chkmglis"); // enables its "Importo ivato" box, left unticked
    const auto before = enabledStates();
    ASSERT_TRUE(before.at(QStringLiteral("RadioButton1")));
    ASSERT_TRUE(before.at(QStringLiteral("ChkIvatomglis")));

    // The starting values are the ones that fail the test: if the timer never fires during the
    // run, the expectations below do not pass by accident.
    bool timerFiredDuringRun = false;
    std::map<QString, bool> duringRun;
    bool closeAcceptedDuringRun = true;
    // The confirmation is the last moment before the tables are walked, so the timer is queued
    // here. It runs inside pressElabora(), while the variables it refers to are still alive.
    ui->prompter->onConfirmation = [&](const QString&) {
        // Fires from the record loop, when the run lets the window process its events.
        QTimer::singleShot(0, [&] {
            timerFiredDuringRun = ui->window.isRunInProgress();
            // The states are read before the test tries to close the window, click the button and
            // type, so they show the lock itself and not an effect of those attempts.
            duringRun = enabledStates();
            closeAcceptedDuringRun = ui->window.close();
            QTest::mouseClick(find<QPushButton>("Button1"), Qt::LeftButton);
            QTest::keyClicks(find<QLineEdit>("CodIVA2"), QStringLiteral("9"));
        });
        return true;
    };
    pressElabora();

    EXPECT_TRUE(timerFiredDuringRun);
    for (const char* name : LockedDuringRun)
        EXPECT_FALSE(duringRun[QString::fromLatin1(name)]) << name;
    EXPECT_FALSE(closeAcceptedDuringRun);
    EXPECT_TRUE(ui->window.isVisible());
    EXPECT_EQ(ui->prompter->shown.size(), 1u); // one confirmation: no second run
    // The "9" typed during the run was dropped; otherwise the box would read "229".
    EXPECT_EQ(find<QLineEdit>("CodIVA2")->text(), "22");

    // Everything back as the option rules had it.
    EXPECT_FALSE(ui->window.isRunInProgress());
    EXPECT_EQ(enabledStates(), before);
    EXPECT_EQ(textOf("Label10"), "0/0"); // no list rows: "0/0" all the same
    EXPECT_TRUE(ui->window.close());
}

TEST_F(RunFromWindow, TheLockDoesNotHideTheModeButtonsFromTheRun)
{
    fillTheWindow(nullptr); // "Importo ivato" ticked, no mode chosen
    const auto before = enabledStates();
    pressElabora();
    ASSERT_EQ(ui->prompter->shown.size(), 2u);
    // The refusal comes after the confirmation, when the lock has already disabled the mode
    // buttons. The run must still see that a mode is needed, and not take the locked buttons for
    // an option that is switched off.
    EXPECT_EQ(ui->prompter->shown[1].kind, ShownBox::Kind::Refusal);
    EXPECT_EQ(ui->prompter->shown[1].text, "Tipo di calcolo importo ivato non definito");
    EXPECT_EQ(enabledStates(), before);
    EXPECT_EQ(textOf("Label9"), "0/0");
}

TEST_F(RunFromWindow, AFailingRunUnlocksTheWindowBeforeItsErrorBox)
{
    fillTheWindow();
    find<QLineEdit>("Edit1")->setText(QStringLiteral("abc"));
    const auto before = enabledStates();
    std::map<QString, bool> atErrorBox;
    // The states are captured while the error box is up. If the box never came the map would be
    // empty and differ from the starting states.
    ui->prompter->onError = [&](const QString&) { atErrorBox = enabledStates(); };
    pressElabora();
    EXPECT_EQ(ui->prompter->errors(),
              std::vector<QString>{QStringLiteral("''abc'' is not a valid integer value.")});
    EXPECT_EQ(atErrorBox, before);
    EXPECT_EQ(enabledStates(), before);
    EXPECT_FALSE(ui->window.isRunInProgress());
}

TEST_F(RunFromWindow, ChiudiClosesTheWindow)
{
    QTest::mouseClick(find<QPushButton>("Button2"), Qt::LeftButton);
    EXPECT_FALSE(ui->window.isVisible());
}

// The VAT codes 20 and 22, the article A1 under 20 with both prices, and under 20 the articles
// blank with none (from the net, a blank gross price cannot be rounded); written.
void writeArticlesWithBlankPrices(UiDatabase& db, std::initializer_list<const char*> blank)
{
    db.addCode(QStringLiteral("20"), "Aliquota ordinaria 20%", 20);
    db.addCode(QStringLiteral("22"), "Aliquota ordinaria 22%", 22);
    // A1 has both prices and comes first, so a run changes one article before it meets a blank
    // one.
    db.mgart.records.push_back(
        fixture::makeRecord(db.mgart, {{QStringLiteral("Codice"), txt("A1")},
                                       {QStringLiteral("CodiceIva"), txt("20")},
                                       {QStringLiteral("Prezzounitario"), FieldValue::floating(100)},
                                       {QStringLiteral("Prezzoivato"), FieldValue::floating(120)}}));
    for (const char* code : blank)
        db.mgart.records.push_back(fixture::makeRecord(
            db.mgart, {{QStringLiteral("Codice"), txt(code)}, {QStringLiteral("CodiceIva"), txt("20")}}));
    db.write();
}

// 20 -> 22 on the articles, their gross price from the net to 2 decimals.
void askFromNet(WindowHarness& ui)
{
    // The code boxes must be empty when this is called, since typing adds to what they hold.
    // Customers and price lists are left unticked.
    QTest::keyClicks(ui.find<QLineEdit>("CodIVA1"), QStringLiteral("20"));
    QTest::keyClicks(ui.find<QLineEdit>("CodIVA2"), QStringLiteral("22"));
    ui.find<QCheckBox>("Chkmgart")->setChecked(true);
    ui.find<QCheckBox>("ChkIvatomgart")->setChecked(true);
    ui.find<QRadioButton>("RadioButton1")->setChecked(true);
    ui.find<QLineEdit>("Edit1")->setText(QStringLiteral("2"));
}

QByteArray articleFile(const UiDatabase& db)
{
    QFile file(db.path() + QStringLiteral("/mgart.DB"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An error that stops the run says where, on a second line of the error box.
TEST(RunFromWindowError, ABlankPriceFromNetNamesTheArticleAndTheField)
{
    UiDatabase db;
    writeArticlesWithBlankPrices(db, {"ART-0012"});
    WindowHarness ui;
    ui.show();
    askFromNet(ui);
    QTest::mouseClick(ui.find<QPushButton>("Button1"), Qt::LeftButton);

    // The list holds the error boxes alone, so the confirmation, and whatever is shown after the
    // error, does not enter this comparison.
    EXPECT_EQ(ui.prompter->errors(),
              std::vector<QString>{QStringLiteral(
                  "Could not convert variant of type (Null) into type (Double)\n"
                  "Tabella \"mgart.DB\", record con Codice = \"ART-0012\", campo \"Prezzoivato\".")});
    EXPECT_FALSE(ui.window.isRunInProgress());
}

// The preview lists every article whose blank price the from-net mode needs, and its "Esegui" is
// refused while it does; nothing is written.
TEST(RunFromWindowError, ThePreviewListsEveryBlankPriceAndRefusesToRun)
{
    UiDatabase db;
    // Two blank articles, because a run stops at the first: the preview has to carry on past
    // ART-0012 to list ART-0013 as well.
    writeArticlesWithBlankPrices(db, {"ART-0012", "ART-0013"});
    const QByteArray before = articleFile(db);
    WindowHarness ui;
    ui.show();
    askFromNet(ui);

    // An empty list and an enabled button are the failing values, so a dialog without these two
    // widgets does not pass.
    QStringList listed;
    bool runEnabled = true;
    ui.prompter->onModal = [&](QDialog& dialog) {
        if (auto* notes = dialog.findChild<QPlainTextEdit*>(QStringLiteral("RecordDaCorreggere")))
            listed = notes->toPlainText().split(u'\n');
        if (auto* run = dialog.findChild<QPushButton*>(QStringLiteral("Esegui")))
            runEnabled = run->isEnabled();
    };
    QTest::mouseClick(ui.find<QPushButton>("ButtonAnteprima"), Qt::LeftButton);
    // A heading with the count, then one line per blank article. Here the place comes before the
    // conversion error, the reverse of the error box. A1 has its prices and is not listed.
    EXPECT_EQ(listed,
              (QStringList{"2 record fermerebbero l'elaborazione: correggerli e ripetere l'anteprima.",
                           "Tabella \"mgart.DB\", record con Codice = \"ART-0012\", campo \"Prezzoivato\". "
                           "Could not convert variant of type (Null) into type (Double)",
                           "Tabella \"mgart.DB\", record con Codice = \"ART-0013\", campo \"Prezzoivato\". "
                           "Could not convert variant of type (Null) into type (Double)"}));
    EXPECT_FALSE(runEnabled);
    EXPECT_EQ(articleFile(db), before);
    // A preview leaves no journal behind, so it cannot turn up in the history or be offered for
    // undoing.
    EXPECT_TRUE(journalsOf(db.path()).empty());
}

TEST(ProgressBar, StepsWrapToEmptyPastTheMaximum)
{
    TVMainMenu window;
    // The calls go through the interface, as the run makes them. The bar is looked up in the
    // window to see what they did to it.
    RunView& view = window;
    auto* bar = window.findChild<QProgressBar*>(QStringLiteral("Barrazza"));
    ASSERT_NE(bar, nullptr);

    view.setProgressPosition(0);
    view.setProgressMaximum(3);
    EXPECT_EQ(bar->maximum(), 3);
    QList<int> positions;
    for (int i = 0; i < 6; ++i) {
        view.stepProgress();
        positions << bar->value();
    }
    // With a maximum of 3, the step after 3 goes to 0 and not to a standstill at the end, and the
    // count then starts over.
    EXPECT_EQ(positions, QList<int>({1, 2, 3, 0, 1, 2}));

    // An empty table: the bar stays empty (never a busy indicator) and steps leave it empty.
    view.setProgressPosition(0);
    view.setProgressMaximum(0);
    // QProgressBar shows its busy animation when minimum and maximum are both 0, so a maximum of 0
    // must still leave a range that is not empty.
    EXPECT_LT(bar->minimum(), bar->maximum());
    EXPECT_EQ(bar->value(), 0);
    view.stepProgress();
    EXPECT_EQ(bar->value(), 0);

    view.setProgressMaximum(10);
    view.setProgressPosition(25);
    // QProgressBar ignores a value outside its range and would have stayed at 0; the view limits
    // 25 to the maximum of 10 instead. The maximum is set first, because the limit depends on it.
    EXPECT_EQ(bar->value(), 10);
    view.setProgressVisible(false);
    // isHidden() tells the bar's own setting. isVisible() would be false in both cases, since this
    // window is never shown.
    EXPECT_TRUE(bar->isHidden());
    view.setProgressVisible(true);
    EXPECT_FALSE(bar->isHidden());
}

TEST(RunViewOfTheWindow, ReadsTheControls)
{
    TVMainMenu window;
    RunView& view = window;
    window.findChild<QLineEdit*>(QStringLiteral("CodIVA1"))->setText(QStringLiteral("20"));
    window.findChild<QLineEdit*>(QStringLiteral("CodIVA2"))->setText(QStringLiteral("22"));
    window.findChild<QLineEdit*>(QStringLiteral("DesCodIVA1"))->setText(QStringLiteral("venti"));
    window.findChild<QLineEdit*>(QStringLiteral("DesCodIVA2"))->setText(QStringLiteral("ventidue"));
    // The price lists are ticked and the articles are not, so a view that mixed up the two pairs
    // of boxes would fail below. Ticking this one first enables the box on the next line.
    window.findChild<QCheckBox*>(QStringLiteral("Chkmglis"))->setChecked(true);
    window.findChild<QCheckBox*>(QStringLiteral("ChkIvatomglis"))->setChecked(true);
    window.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("3"));
    window.findChild<QRadioButton*>(QStringLiteral("RadioButton2"))->setChecked(true);

    EXPECT_EQ(view.text(RunView::TextBox::CodIVA1), "20");
    EXPECT_EQ(view.text(RunView::TextBox::CodIVA2), "22");
    EXPECT_EQ(view.text(RunView::TextBox::DesCodIVA1), "venti");
    EXPECT_EQ(view.text(RunView::TextBox::DesCodIVA2), "ventidue");
    EXPECT_EQ(view.text(RunView::TextBox::Edit1), "3");
    const std::pair<RunView::Tick, bool> ticks[] = {
        {RunView::Tick::Chkmgart, false},     {RunView::Tick::Chkmglis, true},
        {RunView::Tick::Chkcgana, false},     {RunView::Tick::ChkIvatomgart, false},
        {RunView::Tick::ChkIvatomglis, true}, {RunView::Tick::RadioButton1, false},
        {RunView::Tick::RadioButton2, true},  {RunView::Tick::RadioButton3, false},
    };
    for (const auto& [tick, ticked] : ticks)
        EXPECT_EQ(view.isTicked(tick), ticked) << static_cast<int>(tick);
    // Enabled although not the chosen mode: whether the button can be used is read apart from
    // whether it is ticked.
    EXPECT_TRUE(view.isRadioButton1Enabled());

    view.setStatusText(QStringLiteral("Aggiornamento listini clienti in corso..."));
    auto* status = window.findChild<QLabel*>(QStringLiteral("Label4"));
    EXPECT_EQ(status->text(), "Aggiornamento listini clienti in corso...");
    // The label takes the size its new text needs, so a longer status is not cut off.
    EXPECT_EQ(status->size(), status->sizeHint());

    bool delivered = false;
    // A zero timer fires when events are next processed, so its delivery shows that the call
    // really runs the queue. The test of the locked window depends on this.
    QTimer::singleShot(0, [&] { delivered = true; });
    view.processEvents();
    EXPECT_TRUE(delivered);
}

} // namespace
} // namespace sostavo::test

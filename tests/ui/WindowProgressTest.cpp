// The undo and the recovery of an interrupted run fill the window's bar as a run does, with their
// own words in the status line, the window locked meanwhile; afterwards bar and status line are as
// before.
#include "UiTestSupport.h"

#include "run/KeptRuns.h"
#include "support/JournalCrash.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace sostavo::test
{
namespace
{

// What the bar showed while something ran: each value with its maximum, the status line and
// whether "Elabora" could be pressed.
struct BarStep {
    int maximum;
    int value;
    QString status;
    bool elaboraEnabled;
};

// A window on a small database, after one run.
class ProgressInTheWindow
{
  public:
    ProgressInTheWindow()
    {
        db.addCode(QStringLiteral("20"), "Aliquota 20%", 20);
        db.addCode(QStringLiteral("22"), "Aliquota 22%", 22);
        db.addArticle("A1", "20", 100, 120);
        db.addArticle("A2", "20", 50, 60);
        db.cgana.records.push_back(fixture::makeRecord(
            db.cgana, {{QStringLiteral("Codice"), txt("C1")}, {QStringLiteral("Esenzioneiva"), txt("20")}}));
        db.write();
        ui = std::make_unique<WindowHarness>();
        ui->show();
    }

    void run()
    {
        QTest::keyClicks(ui->find<QLineEdit>("CodIVA1"), QStringLiteral("20"));
        QTest::keyClicks(ui->find<QLineEdit>("CodIVA2"), QStringLiteral("22"));
        ui->find<QCheckBox>("Chkmgart")->setChecked(true);
        ui->find<QCheckBox>("Chkcgana")->setChecked(true);
        QTest::mouseClick(ui->find<QPushButton>("Button1"), Qt::LeftButton);
        ASSERT_EQ(journalsOf(db.path()).size(), 1u);
    }

    std::vector<BarStep> watching(const std::function<void()>& work)
    {
        auto* bar = ui->find<QProgressBar>("Barrazza");
        std::vector<BarStep> steps;
        const QMetaObject::Connection connection = QObject::connect(bar, &QProgressBar::valueChanged, [&] {
            steps.push_back({bar->maximum(), bar->value(), ui->find<QLabel>("Label4")->text(),
                             ui->find<QPushButton>("Button1")->isEnabled()});
        });
        work();
        QObject::disconnect(connection);
        return steps;
    }

    UiDatabase db;
    std::unique_ptr<WindowHarness> ui;
};

// The run's journal, whatever others came after it.
JournalSummary runJournal(const QString& folder)
{
    for (const JournalSummary& journal : journalsOf(folder))
        if (journal.kind == QLatin1String("run"))
            return journal;
    ADD_FAILURE() << "no run journal";
    return {};
}

TEST(ProgressInTheWindow, TheUndoAndTheRecoveryFillTheBar)
{
    struct Case {
        const char* what;
        std::function<void(ProgressInTheWindow&)> work;
        const char* status;
        std::size_t boxes; // the undo asks first, then both say what they did
        bool windowLocked; // the undo runs under the history's modal dialog instead
        JournalSummary::State after;
    };
    const Case cases[] = {
        {"the undo from Cronologia",
         [](ProgressInTheWindow& t) {
             t.ui->prompter->onModal = [](QDialog& dialog) {
                 auto* undo = dialog.findChild<QPushButton*>(QStringLiteral("AnnullaElaborazione"));
                 ASSERT_NE(undo, nullptr);
                 QTest::mouseClick(undo, Qt::LeftButton);
             };
             QTest::mouseClick(t.ui->find<QPushButton>("ButtonCronologia"), Qt::LeftButton);
             t.ui->prompter->onModal = nullptr;
         },
         "Annullamento dell'elaborazione in corso…", 2, false, JournalSummary::State::Undone},
        {"the recovery at start",
         [](ProgressInTheWindow& t) {
             reopenAsInterrupted(runJournal(t.db.path()).path);
             t.ui->window.recoverInterruptedRuns();
         },
         "Ripristino delle tabelle dell'elaborazione interrotta in corso…", 1, true,
         JournalSummary::State::RolledBack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case with journals of its own, as if it were a test of its own.
        const QTemporaryDir dataHome;
        const QByteArray dataHomeBefore = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
        const auto restoreDataHome = qScopeGuard([&] { qputenv("XDG_DATA_HOME", dataHomeBefore); });
        ProgressInTheWindow t;
        t.run();
        auto& ui = t.ui;
        auto* bar = ui->find<QProgressBar>("Barrazza");
        const int maximumBefore = bar->maximum();
        const int valueBefore = bar->value();
        const QString statusBefore = ui->find<QLabel>("Label4")->text();
        ui->prompter->shown.clear();

        const std::vector<BarStep> steps = t.watching([&] { c.work(t); });

        ASSERT_EQ(ui->prompter->shown.size(), c.boxes);
        EXPECT_EQ(ui->prompter->shown.back().kind, ShownBox::Kind::Information);
        std::vector<const BarStep*> filling;
        for (const BarStep& step : steps)
            if (step.maximum == 1000)
                filling.push_back(&step);
        ASSERT_GE(filling.size(), 2u);
        for (std::size_t i = 0; i < filling.size(); ++i) {
            EXPECT_EQ(filling[i]->status, QString::fromUtf8(c.status));
            if (i > 0) {
                EXPECT_GE(filling[i]->value, filling[i - 1]->value);
            }
        }
        EXPECT_EQ(filling.back()->value, 1000);
        if (c.windowLocked) {
            for (const BarStep* step : filling)
                EXPECT_FALSE(step->elaboraEnabled);
        }
        EXPECT_EQ(bar->maximum(), maximumBefore);
        EXPECT_EQ(bar->value(), valueBefore);
        EXPECT_EQ(ui->find<QLabel>("Label4")->text(), statusBefore);
        EXPECT_TRUE(ui->find<QPushButton>("Button1")->isEnabled());
        EXPECT_EQ(runJournal(t.db.path()).state, c.after);
    }
}

} // namespace
} // namespace sostavo::test

#include "HeadlessRun.h"

#include "ChangeFile.h"
#include "Interrupt.h"
#include "JournalCommands.h"
#include "data/Alias.h"
#include "data/DM_Tutto.h"
#include "data/Errors.h"
#include "run/RunControl.h"
#include "run/RunView.h"

#include <QTextStream>

#include <exception>
#include <map>
#include <optional>

namespace sostavo::cli
{

namespace
{

class HeadlessView final : public RunView
{
  public:
    std::map<TextBox, QString> texts;
    std::map<Tick, bool> ticks;
    bool radioButton1Enabled = false;
    std::optional<QString> refusal;
    std::map<Summary, QString> summaries{
        {Summary::Label9, QStringLiteral("0/0")},
        {Summary::Label10, QStringLiteral("0/0")},
        {Summary::Label11, QStringLiteral("0/0")},
    };

    QString text(TextBox box) const override
    {
        const auto it = texts.find(box);
        return it == texts.end() ? QString() : it->second;
    }
    bool isTicked(Tick tick) const override
    {
        const auto it = ticks.find(tick);
        return it != ticks.end() && it->second;
    }
    bool isRadioButton1Enabled() const override { return radioButton1Enabled; }

    bool askConfirmation(const QString&) override { return true; }
    void showRefusal(const QString& text) override { refusal = text; }

    void setProgressPosition(int) override {}
    void setProgressMaximum(int) override {}
    void setProgressVisible(bool) override {}
    void stepProgress() override {}
    void setStatusText(const QString&) override {}
    void setSummaryText(Summary label, const QString& text) override { summaries[label] = text; }
    void repaint() override {}
    void processEvents() override
    {
        if (interruptRequested())
            throw StoreError(QStringLiteral("Elaborazione interrotta."));
    }
};

// What a code box shows beside a code: the description from the VAT table, empty when the code
// is not there or its description is blank.
QString describeCode(TableStore& codIVA, const QString& code)
{
    ensureOpenAndRefreshed(codIVA);
    if (!codIVA.FindKey(FieldValue::text(code)))
        return QString();
    const FieldValue description = codIVA.ReadField(QStringLiteral("Descrizione"));
    return description.isNull() ? QString() : description.toText();
}

int fail(const QString& text)
{
    QTextStream(stderr) << text << Qt::endl;
    return ExitRefused;
}

// The run itself, once the change file (when asked) is open.
int runOnFolder(const CommandLine& line, const ChangeObserver& changes)
{
    // A preview writes nothing, not even the recovery of an interrupted run.
    if (line.dryRun ? !nothingToRecoverBeforePreview(line.folder) : !recoverBeforeStarting(line.folder))
        return ExitRefused;
    installInterruptHandlers();
    RunOutcome outcome;
    try {
        overrideAlias(QStringLiteral("Vusk"), line.folder);
        TDMTutto dm;

        using Box = RunView::TextBox;
        using Tick = RunView::Tick;
        HeadlessView view;
        view.texts[Box::CodIVA1] = line.oldCode;
        view.texts[Box::CodIVA2] = line.newCode;
        view.texts[Box::DesCodIVA1] = describeCode(*dm.CodIVA, line.oldCode);
        view.texts[Box::DesCodIVA2] = describeCode(*dm.CodIVA, line.newCode);
        view.texts[Box::Edit1] = line.decimals;
        view.ticks[Tick::Chkmgart] = line.articles;
        view.ticks[Tick::Chkmglis] = line.lists;
        view.ticks[Tick::Chkcgana] = line.customers;
        view.ticks[Tick::ChkIvatomgart] = line.grossArticles;
        view.ticks[Tick::ChkIvatomglis] = line.grossLists;
        view.ticks[Tick::RadioButton1] = line.fromNet;
        view.ticks[Tick::RadioButton2] = line.separation;
        view.radioButton1Enabled = line.grossArticles || line.grossLists;

        RunMode mode;
        mode.preview = line.dryRun;
        mode.changes = changes;
        runReplacement(dm, view, &outcome, mode);
        if (view.refusal)
            return fail(*view.refusal);

        QTextStream out(stdout);
        out << "articoli " << view.summaries[RunView::Summary::Label9] << '\n'
            << "listini " << view.summaries[RunView::Summary::Label10] << '\n'
            << "clienti " << view.summaries[RunView::Summary::Label11] << '\n';
        if (line.dryRun)
            out << "Anteprima: nessuna tabella è stata modificata.\n";
        return ExitDone;
    } catch (const Error& error) {
        if (interruptRequested())
            return undoInterruptedRun(outcome);
        return fail(error.text());
    } catch (const std::exception& error) {
        return fail(QString::fromLocal8Bit(error.what()));
    }
}

} // namespace

int runReplacementCommand(const CommandLine& line)
{
    // An empty folder would remove the mapping and send the run to the configured alias.
    if (line.folder.isEmpty())
        return fail(QStringLiteral("Manca la cartella delle tabelle."));
    if (line.changesFile.isEmpty())
        return runOnFolder(line, {});

    // Opened before any table: a list that cannot be written refuses the run.
    ChangeFile changes;
    if (!changes.open(line.changesFile, line.folder))
        return fail(changes.error());
    const int status = runOnFolder(line, changes.observer());
    if (const QString error = changes.finish(); !error.isEmpty())
        return fail(error);
    return status;
}

} // namespace sostavo::cli

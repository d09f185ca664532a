// sostavo-run: the replacement run without the window, for scripts and checks on a copy of a
// database. The options stand for the window's controls; the confirmation is answered Yes.
//
//   sostavo-run --db DIR --old CODE --new CODE [--articles] [--lists] [--customers]
//               [--gross-articles] [--gross-lists] [--mode net|separation] [--decimals TEXT]
//
// Prints "articoli X/Y", "listini X/Y" and "clienti X/Y" on stdout; a refusal or an error is
// printed on stderr and the exit status is 1.
#include "Interrupt.h"
#include "JournalCommands.h"
#include "data/Alias.h"
#include "data/DM_Tutto.h"
#include "data/Errors.h"
#include "run/RunControl.h"
#include "run/RunView.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <exception>
#include <map>
#include <optional>

using namespace sostavo;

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
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sostavo-run"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Replaces a VAT code in a database, without the window."));
    parser.addHelpOption();
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("Folder of the tables (alias Vusk)."),
                                QStringLiteral("DIR"));
    const QCommandLineOption oldCode(QStringLiteral("old"), QStringLiteral("Code to replace."),
                                     QStringLiteral("CODE"));
    const QCommandLineOption newCode(QStringLiteral("new"), QStringLiteral("Code to put in its place."),
                                     QStringLiteral("CODE"));
    const QCommandLineOption articles(QStringLiteral("articles"), QStringLiteral("Anagrafica articoli."));
    const QCommandLineOption lists(QStringLiteral("lists"), QStringLiteral("Listini clienti."));
    const QCommandLineOption customers(QStringLiteral("customers"), QStringLiteral("Anagrafica clienti."));
    const QCommandLineOption grossArticles(QStringLiteral("gross-articles"),
                                           QStringLiteral("Recompute the articles' VAT-inclusive prices."));
    const QCommandLineOption grossLists(QStringLiteral("gross-lists"),
                                        QStringLiteral("Recompute the price lists' VAT-inclusive prices."));
    const QCommandLineOption mode(QStringLiteral("mode"), QStringLiteral("Recomputation: net or separation."),
                                  QStringLiteral("MODE"));
    const QCommandLineOption decimals(QStringLiteral("decimals"),
                                      QStringLiteral("Decimals to round to (default 0)."),
                                      QStringLiteral("TEXT"), QStringLiteral("0"));
    const QCommandLineOption recover(QStringLiteral("recover"),
                                     QStringLiteral("Ripristina un'elaborazione interrotta."));
    const QCommandLineOption undo(QStringLiteral("undo"), QStringLiteral("Annulla l'ultima elaborazione."));
    const QCommandLineOption history(QStringLiteral("history"),
                                     QStringLiteral("Elenca le elaborazioni registrate."));
    parser.addOptions({db, oldCode, newCode, articles, lists, customers, grossArticles, grossLists, mode,
                       decimals, recover, undo, history});

    if (!parser.parse(QCoreApplication::arguments()))
        return fail(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("Unexpected argument: ") + parser.positionalArguments().first());
    if (parser.isSet(recover))
        return recoverCommand(parser.value(db));
    if (parser.isSet(undo))
        return undoCommand(parser.value(db));
    if (parser.isSet(history))
        return historyCommand(parser.value(db));
    for (const QCommandLineOption* required : {&db, &oldCode, &newCode}) {
        if (!parser.isSet(*required))
            return fail(QStringLiteral("Missing --") + required->names().first());
    }
    const QString modeText = parser.value(mode);
    if (parser.isSet(mode) && modeText != QLatin1String("net") && modeText != QLatin1String("separation"))
        return fail(QStringLiteral("--mode must be net or separation"));

    if (!recoverBeforeStarting(parser.value(db)))
        return 1;
    installInterruptHandlers();
    RunOutcome outcome;
    try {
        overrideAlias(QStringLiteral("Vusk"), parser.value(db));
        TDMTutto dm;

        using Box = RunView::TextBox;
        using Tick = RunView::Tick;
        HeadlessView view;
        view.texts[Box::CodIVA1] = parser.value(oldCode);
        view.texts[Box::CodIVA2] = parser.value(newCode);
        view.texts[Box::DesCodIVA1] = describeCode(*dm.CodIVA, parser.value(oldCode));
        view.texts[Box::DesCodIVA2] = describeCode(*dm.CodIVA, parser.value(newCode));
        view.texts[Box::Edit1] = parser.value(decimals);
        view.ticks[Tick::Chkmgart] = parser.isSet(articles);
        view.ticks[Tick::Chkmglis] = parser.isSet(lists);
        view.ticks[Tick::Chkcgana] = parser.isSet(customers);
        view.ticks[Tick::ChkIvatomgart] = parser.isSet(grossArticles);
        view.ticks[Tick::ChkIvatomglis] = parser.isSet(grossLists);
        view.ticks[Tick::RadioButton1] = modeText == QLatin1String("net");
        view.ticks[Tick::RadioButton2] = modeText == QLatin1String("separation");
        view.radioButton1Enabled = parser.isSet(grossArticles) || parser.isSet(grossLists);

        runReplacement(dm, view, &outcome);
        if (view.refusal)
            return fail(*view.refusal);

        QTextStream out(stdout);
        out << "articoli " << view.summaries[RunView::Summary::Label9] << '\n'
            << "listini " << view.summaries[RunView::Summary::Label10] << '\n'
            << "clienti " << view.summaries[RunView::Summary::Label11] << '\n';
        return 0;
    } catch (const Error& error) {
        if (interruptRequested())
            return undoInterruptedRun(outcome);
        return fail(error.text());
    } catch (const std::exception& error) {
        return fail(QString::fromLocal8Bit(error.what()));
    }
}

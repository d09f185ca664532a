// "Stampa riepilogo…": the summary of a real run printed to a PDF file through the print dialog,
// and its text read back with pdftotext (poppler-utils).
#include "UiTestSupport.h"

#include "data/journal/JournalCatalogue.h"
#include "data/store/ParadoxTable.h"
#include "run/KeptRuns.h"
#include "run/RunHistory.h"
#include "run/RunReport.h"
#include "ui/SummaryPrint.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <optional>
#include <set>

namespace sostavo::test
{
namespace
{

// Stored in tabgenerale by the fixture and looked for on the printed pages.
const QString Company = QStringLiteral("Ferramenta Rossi & C. S.r.l.");

// The text of a PDF, page by page (pdftotext ends each page with a form feed); none where
// pdftotext is not at hand (Windows).
std::optional<QStringList> pdfPages(const QString& path)
{
#ifdef Q_OS_WIN
    (void)path;
    // No value means that the text could not be checked, unlike an empty list, which would mean a
    // PDF without pages.
    return std::nullopt;
#else
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return std::nullopt;
    QProcess process;
    // -layout keeps the cells of a table row on one line, which the row patterns in the tests rely
    // on. The final "-" sends the text to stdout instead of a file.
    process.start(tool, {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path,
                         QStringLiteral("-")});
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // The form feed closes a page instead of separating two, so two pages split into three pieces,
    // the last one blank. That piece is dropped to make the list's size the page count.
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
#endif
}

// The second argument is a minimum: it pads with zeros but never cuts. So "1000" with 2 gives
// "1.000,00", while "1234567.8912" with 2 keeps its four decimals, and "5" with 0 gets no comma.
TEST(ItalianNumber, GroupsThousandsAndWritesADecimalComma)
{
    const struct {
        const char* plain;
        int minDecimals;
        const char* italian;
    } cases[] = {
        {"0", 2, "0,00"},
        {"5", 0, "5"},
        {"999", 2, "999,00"},
        {"1000", 2, "1.000,00"},
        {"-1234.5", 2, "-1.234,50"},
        {"1234567.8912", 2, "1.234.567,8912"},
        {"100.3645", 0, "100,3645"},
        {"-0.05", 2, "-0,05"},
        // Anything but a plain decimal is left alone.
        {"", 2, ""},
        {"A001", 2, "A001"},
        {"-", 2, "-"},
        {"1.", 2, "1."},
        {".5", 2, ".5"},
        {"1e5", 2, "1e5"},
        {"12.3.4", 2, "12.3.4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(italianNumber(QString::fromUtf8(c.plain), c.minDecimals), QString::fromUtf8(c.italian))
            << c.plain;
}

class SummaryPrint : public ::testing::Test
{
  protected:
    // Two of the three customers have code 20, so a run from 20 to 22 that includes customers
    // writes 2 records out of 3. Code 10 is used by C2 but not defined here; a test that needs its
    // description adds it.
    void SetUp() override
    {
        db.addCode(QStringLiteral("20"), "Aliquota ordinaria 20%", 20);
        db.addCode(QStringLiteral("22"), "Aliquota ordinaria 22%", 22);
        db.tabgenerale.records.push_back(fixture::makeRecord(
            db.tabgenerale, {{QStringLiteral("Ragionesociale"), FieldValue::text(Company)}}));
        customer("C1", "20");
        customer("C2", "10");
        customer("C3", "20");
    }

    // Net and gross are stored as given, with no check that they agree with the code, so the
    // caller supplies a gross price that fits the old rate.
    void article(const QString& code, const char* vat, double net, double gross)
    {
        db.mgart.records.push_back(
            fixture::makeRecord(db.mgart, {{QStringLiteral("Codice"), FieldValue::text(code)},
                                           {QStringLiteral("CodiceIva"), txt(vat)},
                                           {QStringLiteral("Prezzounitario"), FieldValue::floating(net)},
                                           {QStringLiteral("Prezzoivato"), FieldValue::floating(gross)}}));
    }
    // The prices are whole units, multiplied by Currency::Scale because a Currency is built from
    // its smallest count. The record is keyed by article and list together, which the summary
    // prints as "A1 / L1".
    void listRow(const char* article, const char* list, double rate, std::int64_t net, std::int64_t gross)
    {
        db.mglis.records.push_back(fixture::makeRecord(
            db.mglis, {{QStringLiteral("Codice_Articolo"), txt(article)},
                       {QStringLiteral("Codice_Listino"), txt(list)},
                       {QStringLiteral("Percentuale_IVA"), FieldValue::floating(rate)},
                       {QStringLiteral("Prezzo_Listino"),
                        FieldValue::currency(Currency::fromCount(net * Currency::Scale))},
                       {QStringLiteral("Prezzo_Listino_Ivato"),
                        FieldValue::currency(Currency::fromCount(gross * Currency::Scale))}}));
    }
    // The customer's code goes into the field Esenzioneiva, not CodiceIva as for articles.
    void customer(const char* code, const char* vat)
    {
        db.cgana.records.push_back(fixture::makeRecord(
            db.cgana, {{QStringLiteral("Codice"), txt(code)}, {QStringLiteral("Esenzioneiva"), txt(vat)}}));
    }

    // Writes the tables, then runs from 20 to 22 on the ticked sections, gross prices from the net
    // price to 2 decimals when asked; the run's journal id.
    QString run(std::initializer_list<const char*> ticks, std::vector<Move> morePairs = {})
    {
        db.write();
        ui = std::make_unique<WindowHarness>();
        ui->show();
        ui->window.setMorePairs(std::move(morePairs));
        QTest::keyClicks(ui->find<QLineEdit>("CodIVA1"), QStringLiteral("20"));
        QTest::keyClicks(ui->find<QLineEdit>("CodIVA2"), QStringLiteral("22"));
        for (const char* tick : ticks)
            ui->find<QCheckBox>(tick)->setChecked(true);
        ui->find<QRadioButton>("RadioButton1")->setChecked(true);
        ui->find<QLineEdit>("Edit1")->setText(QStringLiteral("2"));
        QTest::mouseClick(ui->find<QPushButton>("Button1"), Qt::LeftButton);
        EXPECT_TRUE(ui->prompter->errors().empty());
        const std::vector<JournalSummary> journals = journalsOf(db.path());
        EXPECT_FALSE(journals.empty());
        return journals.empty() ? QString() : journals.back().id;
    }

    // What the choice before the print dialog is answered with.
    enum class Content { Summary, WithPrices };

    // Answers the choice of what to print with content, noting what each option says.
    void choose(Content content)
    {
        choices.clear();
        ui->prompter->onModal = [this, content](QDialog& dialog) {
            EXPECT_EQ(dialog.objectName(), QStringLiteral("SceltaRiepilogo"));
            auto* summary = dialog.findChild<QRadioButton*>(QStringLiteral("SoloRiepilogo"));
            auto* listed = dialog.findChild<QRadioButton*>(QStringLiteral("ConElenco"));
            ASSERT_TRUE(summary && listed);
            EXPECT_TRUE(summary->isChecked()); // the summary alone unless told otherwise
            choices = {summary->text(), listed->text()};
            if (content == Content::WithPrices)
                listed->setChecked(true);
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("Stampa")), Qt::LeftButton);
        };
    }

    // The pages an option of the choice said it takes: "Solo il &riepilogo (3 pagine)" -> 3.
    static int pagesSaid(const QString& option)
    {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral(R"(\(([\d.]+) pagin[ae]\)$)")).match(option);
        EXPECT_TRUE(match.hasMatch()) << option.toStdString();
        return match.captured(1).remove(u'.').toInt();
    }

    // Prints the run's summary into a PDF file through the print dialog, with the content chosen
    // before it; its pages' text.
    std::optional<QStringList> print(const QString& journalId, Content content = Content::Summary)
    {
        const QString pdf = out.filePath(QStringLiteral("riepilogo.pdf"));
        choose(content);
        ui->prompter->onPrinter = [pdf](QPrinter& printer) {
            EXPECT_EQ(printer.docName(), QStringLiteral("Riepilogo elaborazione"));
            EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A4);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        };
        printRunSummary(&ui->window, *ui->prompter, *ui->dm, db.path(), journalId);
        QFile file(pdf);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.read(5) == "%PDF-");
        return pdfPages(pdf);
    }

    UiDatabase db;
    std::unique_ptr<WindowHarness> ui;
    QTemporaryDir out;
    QStringList choices; // the options of the last choice of what to print
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, and that
// has to be the test itself. It must come before the first use of the pages' contents.
#define SKIP_WITHOUT_PDFTOTEXT(pages)                                                                        \
    if (!pages)                                                                                              \
    GTEST_SKIP() << "pdftotext (poppler-utils) is not at hand: the PDF was written, its text is not checked"

TEST_F(SummaryPrint, SaysWhatTheRunDidAndEveryPriceItChanged)
{
    article(QStringLiteral("A1"), "20", 1234.5, 1481.4);
    article(QStringLiteral("A2"), "10", 50, 55);
    listRow("A1", "L1", 20, 1000, 1200);
    listRow("A2", "L1", 10, 50, 55);
    const QString id = run({"Chkmgart", "ChkIvatomgart", "Chkmglis", "ChkIvatomglis", "Chkcgana"});
    const std::optional<QStringList> pages = print(id, Content::WithPrices);
    SKIP_WITHOUT_PDFTOTEXT(pages);

    ASSERT_EQ(pages->size(), 1);
    const QString text = pages->first();
    const QDateTime started = journalById(db.path(), id)->started.toLocalTime();
    for (const QString& expected : {
             Company,
             QStringLiteral("Riepilogo elaborazione del %1 alle %2")
                 .arg(started.toString(QStringLiteral("dd/MM/yyyy")),
                      started.toString(QStringLiteral("HH:mm"))),
             QStringLiteral("Pagina 1 di 1"),
             QDir::toNativeSeparators(db.path()),
             QStringLiteral("20 - Aliquota ordinaria 20% (aliquota 20%)"),
             QStringLiteral("22 - Aliquota ordinaria 22% (aliquota 22%)"),
             QStringLiteral("Anagrafica articoli, listini clienti, anagrafica clienti"),
             QStringLiteral("ricalcolato per anagrafica articoli e listini clienti"),
             QStringLiteral("Dall'imponibile"),
             QStringLiteral("2 decimali"),
             QStringLiteral("completata"),
             QStringLiteral("Prezzi modificati (2)"),
         })
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    for (const char* pattern : {
             // Per table: the records handled, changed and held, and the totals of the VAT-inclusive
             // prices before and after. The settings tables' records are not counted as handled.
             R"(Anagrafica articoli +1 +1 +2 +1\.481,40 +1\.506,09\n)",
             R"(Dati di fatturazione +— +0 +0\n)",
             R"(Bolli e spese postali +— +0 +0\n)",
             R"(Listini clienti +1 +1 +2 +1\.200,00 +1\.220,00\n)",
             R"(Anagrafica clienti +2 +2 +3\n)",
             // The price table: its heads, then table, key, field, before and after.
             R"(Tabella +Chiave +Campo +Prima +Dopo\n)",
             R"(Anagrafica articoli +A1 +Prezzoivato +1\.481,40 +1\.506,09\n)",
             R"(Listini clienti +A1 / L1 +Prezzo_Listino_Ivato +1\.200,00 +1\.220,00\n)",
         })
        EXPECT_TRUE(text.contains(QRegularExpression(QString::fromUtf8(pattern)))) << pattern << "\n"
                                                                                   << text.toStdString();
    // Codes and rates are no prices.
    for (const char* field : {"CodiceIva", "Percentuale_IVA", "Esenzioneiva"})
        EXPECT_FALSE(text.contains(QLatin1String(field))) << field;
}

TEST_F(SummaryPrint, ARunOfSeveralPairsNamesEachPairAndCountsPerPair)
{
    db.addCode(QStringLiteral("10"), "Aliquota ridotta 10%", 10);
    db.addCode(QStringLiteral("11"), "Aliquota ridotta 11%", 11);
    article(QStringLiteral("A1"), "20", 100, 120);
    article(QStringLiteral("A2"), "10", 50, 55);
    // Already under the new code, with a price-list row still at the old rate: the row changes,
    // though no move of this run moved its article.
    article(QStringLiteral("A3"), "22", 10, 12.2);
    listRow("A1", "L1", 20, 100, 120);
    listRow("A1", "L2", 20, 200, 240);
    listRow("A2", "L1", 10, 50, 55);
    listRow("A3", "L1", 20, 10, 12);
    const QString id = run({"Chkmgart", "ChkIvatomgart", "Chkmglis", "ChkIvatomglis", "Chkcgana"},
                           {{"10", "11", std::nullopt}});
    const std::optional<QStringList> pages = print(id, Content::WithPrices);
    SKIP_WITHOUT_PDFTOTEXT(pages);

    ASSERT_EQ(pages->size(), 1);
    for (const char* pattern : {
             R"(Coppia 1, sostituito +20 - Aliquota ordinaria 20% \(aliquota 20%\)\n)",
             R"(Coppia 1, nuovo codice +22 - Aliquota ordinaria 22% \(aliquota 22%\)\n)",
             R"(Coppia 2, sostituito +10 - Aliquota ridotta 10% \(aliquota 10%\)\n)",
             R"(Coppia 2, nuovo codice +11 - Aliquota ridotta 11% \(aliquota 11%\)\n)",
             // Each table, then each pair in it: the records it changed and their prices' totals,
             // and those it handled where every record the table handled was changed (not so for
             // the price lists, whose row of an article this run did not move belongs to no pair).
             R"(Anagrafica articoli +2 +2 +3 +175,00 +177,50\n +20 → 22 +1 +1 +120,00 +122,00\n)"
             R"( +10 → 11 +1 +1 +55,00 +55,50\n)",
             R"(Listini clienti +4 +4 +4 +427,00 +433,70\n +20 → 22 +— +2 +360,00 +366,00\n)"
             R"( +10 → 11 +— +1 +55,00 +55,50\n +non attribuiti a una sola coppia +— +1 +12,00 +12,20\n)",
             R"(Anagrafica clienti +3 +3 +3\n +20 → 22 +2 +2\n +10 → 11 +1 +1\n)",
             // The note under the table, wrapped where the page ends a line.
             R"(Per\s+coppia\s+di\s+codici\s+il\s+giornale\s+registra\s+i\s+record\s+modificati)",
             R"(Anagrafica articoli +A2 +Prezzoivato +55,00 +55,50\n)",
         })
        EXPECT_TRUE(pages->first().contains(QRegularExpression(QString::fromUtf8(pattern))))
            << pattern << "\n"
            << pages->first().toStdString();
}

TEST_F(SummaryPrint, AnUndoneRunWithoutPricesSaysSo)
{
    article(QStringLiteral("A1"), "20", 100, 120);
    const QString id = run({"Chkcgana"});
    ASSERT_TRUE(undoRunById(db.path(), id).undone);
    const std::optional<QStringList> pages = print(id);
    SKIP_WITHOUT_PDFTOTEXT(pages);

    ASSERT_EQ(pages->size(), 1);
    for (const char* expected :
         {"Importo ivato +non ricalcolato", "Esito +annullata", "Anagrafica clienti +2 +2 +3\\n",
          "Prezzi modificati\\s+Nessun prezzo modificato\\.", "Pagina 1 di 1"})
        EXPECT_TRUE(pages->first().contains(QRegularExpression(QString::fromUtf8(expected))))
            << expected << "\n"
            << pages->first().toStdString();
    EXPECT_FALSE(pages->first().contains(QStringLiteral("Anagrafica articoli")));
}

TEST_F(SummaryPrint, PricesThatCanNoLongerBeReadAreSaidSo)
{
    article(QStringLiteral("A1"), "20", 100, 120);
    const QString id = run({"Chkmgart", "ChkIvatomgart"});
    // The price changed by hand since the run: the journal no longer matches the record.
    ParadoxTable articles(QStringLiteral("Vusk"), QStringLiteral("mgart.DB"), QStringLiteral("Codice"));
    articles.SetActive(true);
    ASSERT_TRUE(articles.FindKey(txt("A1")));
    articles.Edit();
    articles.WriteField(QStringLiteral("Prezzoivato"), FieldValue::floating(130));
    articles.Post();
    const std::optional<QStringList> pages = print(id);
    SKIP_WITHOUT_PDFTOTEXT(pages);

    ASSERT_EQ(pages->size(), 1);
    for (const char* expected : {"Pagina 1 di 1", "Anagrafica articoli +1 +1 +1 +—",
                                 "I prezzi modificati non si possono più leggere dal giornale: Tabella"})
        EXPECT_TRUE(pages->first().contains(QRegularExpression(QString::fromUtf8(expected))))
            << expected << "\n"
            << pages->first().toStdString();
}

TEST_F(SummaryPrint, ManyPricesRunOverPagesEachWithItsHeader)
{
    constexpr int Articles = 240;
    for (int i = 1; i <= Articles; ++i)
        article(QStringLiteral("B%1").arg(i, 3, 10, QLatin1Char('0')), "20", i, i * 1.2);
    const std::optional<QStringList> pages = print(run({"Chkmgart", "ChkIvatomgart"}), Content::WithPrices);
    SKIP_WITHOUT_PDFTOTEXT(pages);

    ASSERT_GE(pages->size(), 3);
    // The choice said the pages each option takes.
    ASSERT_EQ(choices.size(), 2);
    EXPECT_EQ(pagesSaid(choices[0]), 1);
    EXPECT_EQ(pagesSaid(choices[1]), pages->size());
    std::multiset<int> listed;
    for (int page = 0; page < pages->size(); ++page) {
        const QString& text = pages->at(page);
        EXPECT_TRUE(text.contains(Company)) << page + 1;
        EXPECT_TRUE(text.contains(QStringLiteral("Pagina %1 di %2").arg(page + 1).arg(pages->size())))
            << text.toStdString();
        if (page > 0) {
            EXPECT_TRUE(
                text.contains(QRegularExpression(QStringLiteral(R"(Tabella +Chiave +Campo +Prima +Dopo)"))))
                << page + 1;
        }
        auto rows = QRegularExpression(QStringLiteral(R"(Anagrafica articoli +B(\d{3}) +Prezzoivato +)"))
                        .globalMatch(text);
        while (rows.hasNext())
            listed.insert(rows.next().captured(1).toInt());
    }
    // A price that arithmetic left a little off (3 x 1.2) reads as the price it is.
    EXPECT_TRUE(
        pages->first().contains(QRegularExpression(QStringLiteral(R"(B003 +Prezzoivato +3,60 +3,66\n)"))))
        << pages->first().toStdString();
    // Every price once, none lost or repeated at a page break.
    std::multiset<int> expected;
    for (int i = 1; i <= Articles; ++i)
        expected.insert(i);
    EXPECT_EQ(listed, expected);
}

// A run of thousands of changes: 3,000 articles moved from 20 to 22 with two price-list rows each,
// their VAT-inclusive prices recomputed from the net ones, and 10 articles already under 22 whose
// rows the run goes through without changing a byte.
class BigSummaryPrint : public SummaryPrint
{
  protected:
    static constexpr int Moved = 3000;
    static constexpr int AlreadyMoved = 10;

    QString bigRun()
    {
        for (int i = 1; i <= Moved; ++i) {
            const QString code = QStringLiteral("B%1").arg(i, 4, 10, QLatin1Char('0'));
            article(code, "20", i, i * 1.2);
            const QByteArray key = code.toLatin1();
            listRow(key.constData(), "L1", 20, 5 * i, 6 * i);
            listRow(key.constData(), "L2", 20, 5 * i, 6 * i);
        }
        for (int i = 1; i <= AlreadyMoved; ++i) {
            const QString code = QStringLiteral("N%1").arg(i, 4, 10, QLatin1Char('0'));
            article(code, "22", 100, 122);
            listRow(code.toLatin1().constData(), "L1", 22, 100, 122);
        }
        return run({"Chkmgart", "ChkIvatomgart", "Chkmglis", "ChkIvatomglis"});
    }
};

TEST_F(BigSummaryPrint, PrintsWhatAnAccountantReadsOnOnePageByDefault)
{
    const QString id = bigRun();
    const std::optional<QStringList> pages = print(id);
    SKIP_WITHOUT_PDFTOTEXT(pages);

    ASSERT_EQ(pages->size(), 1);
    // The choice said what each option takes: the full list would be long.
    ASSERT_EQ(choices.size(), 2);
    EXPECT_EQ(choices[0], QStringLiteral("Solo il &riepilogo (1 pagina)"));
    EXPECT_GT(pagesSaid(choices[1]), LongSummaryPages);
    EXPECT_TRUE(choices[1].startsWith(QStringLiteral("Il riepilogo e l'&elenco completo dei 9.000 prezzi")))
        << choices[1].toStdString();

    const QString text = pages->first();
    for (const char* pattern : {
             // Handled as the window counts them, changed as the journal does; the totals of the
             // VAT-inclusive prices: sum(i) = 4,501,500 at 1.2 and 1.22 for the articles, twice at
             // 6 and 6.1 for the price lists.
             R"(Anagrafica articoli +3\.000 +3\.000 +3\.010 +5\.401\.800,00 +5\.491\.830,00\n)",
             R"(Listini clienti +6\.010 +6\.000 +6\.010 +54\.018\.000,00 +54\.918\.300,00\n)",
             R"(Prezzi modificati \(9\.000\)\s+L'elenco dei prezzi modificati non fa parte di questa stampa)",
         })
        EXPECT_TRUE(text.contains(QRegularExpression(QString::fromUtf8(pattern)))) << pattern << "\n"
                                                                                   << text.toStdString();
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("Tabella +Chiave +Campo"))));
    EXPECT_TRUE(ui->prompter->errors().empty());

    // The same counts as the window's summary (rows handled) and the history (records changed).
    EXPECT_EQ(ui->find<QLabel>("Label9")->text(), QStringLiteral("3000/3010"));
    EXPECT_EQ(ui->find<QLabel>("Label10")->text(), QStringLiteral("6010/6010"));
    const std::optional<JournalSummary> journal = journalById(db.path(), id);
    ASSERT_TRUE(journal);
    std::map<QString, std::int64_t> written; // by file name in lower case
    for (auto it = journal->written.begin(); it != journal->written.end(); ++it)
        written[it.key().toLower()] = it.value().toInteger();
    EXPECT_EQ(written, (std::map<QString, std::int64_t>{{"mgart.db", Moved}, {"mglis.db", 2 * Moved}}));
    bool listed = false;
    for (const HistoryEntry& entry : historyEntries(db.path())) {
        if (entry.journal.id != id)
            continue;
        listed = true;
        EXPECT_TRUE(entry.sections.contains(QStringLiteral("3.000 record modificati")))
            << entry.sections.toStdString();
        EXPECT_TRUE(entry.sections.contains(QStringLiteral("6.000 record modificati")))
            << entry.sections.toStdString();
    }
    EXPECT_TRUE(listed);
}

TEST_F(BigSummaryPrint, TheFullListIsAskedForAgainAndStoppedPartWayLeavesNoFile)
{
    const QString id = bigRun();
    const QString pdf = out.filePath(QStringLiteral("riepilogo.pdf"));

    // Declined when asked again: no print dialog.
    choose(Content::WithPrices);
    QString question;
    ui->prompter->onQuestion = [&](const QString& text) {
        question = text;
        return false;
    };
    bool asked = false;
    ui->prompter->onPrinter = [&](QPrinter&) { return asked = true; };
    printRunSummary(&ui->window, *ui->prompter, *ui->dm, db.path(), id);
    ASSERT_EQ(choices.size(), 2);
    const int listedPages = pagesSaid(choices[1]);
    EXPECT_EQ(question,
              QStringLiteral("Con l'elenco completo dei 9.000 prezzi modificati il riepilogo occupa "
                             "%1 pagine. Stamparle tutte?")
                  .arg(listedPages));
    EXPECT_FALSE(asked);

    // Confirmed, then stopped from the progress dialog at the third page.
    choose(Content::WithPrices);
    ui->prompter->onQuestion = [](const QString&) { return true; };
    std::int64_t reached = 0;
    int maximum = 0;
    ui->prompter->onPrinter = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        auto* progress = ui->window.findChild<QProgressDialog*>(QStringLiteral("AvanzamentoRiepilogo"));
        EXPECT_NE(progress, nullptr);
        if (!progress)
            return false;
        EXPECT_EQ(progress->parent(), &ui->window);
        auto* bar = progress->findChild<QProgressBar*>();
        QObject::connect(bar, &QProgressBar::valueChanged, progress, [&, progress, bar](int value) {
            if (value < 3)
                return;
            reached = value;
            maximum = bar->maximum();
            progress->cancel();
        });
        return true;
    };
    const auto files = [&] {
        return QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    };
    printRunSummary(&ui->window, *ui->prompter, *ui->dm, db.path(), id);
    EXPECT_EQ(reached, 3);
    EXPECT_EQ(maximum, listedPages);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(files().isEmpty()) << files().join(u' ').toStdString();

    // Stopped over a file of the same name: that file stays as it was, and alone.
    {
        QFile older(pdf);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("riepilogo precedente");
    }
    choose(Content::WithPrices);
    reached = 0;
    printRunSummary(&ui->window, *ui->prompter, *ui->dm, db.path(), id);
    EXPECT_EQ(reached, 3);
    QFile older(pdf);
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), QByteArray("riepilogo precedente"));
    EXPECT_EQ(files(), QStringList{QStringLiteral("riepilogo.pdf")});
    EXPECT_TRUE(ui->prompter->errors().empty());
}

TEST_F(SummaryPrint, CancellingThePrintDialogWritesNothing)
{
    article(QStringLiteral("A1"), "20", 100, 120);
    const QString id = run({"Chkmgart", "ChkIvatomgart"});
    const QString pdf = out.filePath(QStringLiteral("riepilogo.pdf"));
    bool asked = false;
    ui->prompter->onPrinter = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        asked = true;
        return false;
    };
    choose(Content::Summary);
    printRunSummary(&ui->window, *ui->prompter, *ui->dm, db.path(), id);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(ui->prompter->shown.size() == 1); // the run's confirmation, nothing since

    // Cancelled at the choice of what to print: no print dialog either.
    asked = false;
    ui->prompter->onModal = [](QDialog& dialog) { dialog.reject(); };
    printRunSummary(&ui->window, *ui->prompter, *ui->dm, db.path(), id);
    EXPECT_FALSE(asked);
    EXPECT_TRUE(ui->prompter->shown.size() == 1);
}

// A real run comes first, so the window and a journal exist and the unknown id is the one thing
// left to refuse.
TEST_F(SummaryPrint, AnUnknownRunIsRefusedBeforeTheDialog)
{
    run({"Chkcgana"});
    bool asked = false;
    // The assignment is also the value returned: a dialog opened by mistake would be recorded and
    // accepted.
    ui->prompter->onPrinter = [&](QPrinter&) { return asked = true; };
    EXPECT_THROW(printRunSummary(&ui->window, *ui->prompter, *ui->dm, db.path(), QStringLiteral("nessuno")),
                 StoreError);
    // The id must be looked up before the dialog, so that the user does not choose a printer for a
    // summary that cannot be made.
    EXPECT_FALSE(asked);
}

} // namespace
} // namespace sostavo::test

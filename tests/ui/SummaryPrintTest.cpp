// "Stampa riepilogo…": the summary of a real run printed to a PDF file through the print dialog,
// and its text read back with pdftotext (poppler-utils).
#include "UiTestSupport.h"

#include "data/ParadoxTable.h"
#include "data/journal/JournalCatalogue.h"
#include "run/KeptRuns.h"
#include "run/RunReport.h"
#include "ui/SummaryPrint.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <set>

namespace sostavo::test
{
namespace
{

const QString Company = QStringLiteral("Ferramenta Rossi & C. S.r.l.");

// The text of a PDF, page by page (pdftotext ends each page with a form feed); none where
// pdftotext is not at hand (Windows).
std::optional<QStringList> pdfPages(const QString& path)
{
#ifdef Q_OS_WIN
    (void)path;
    return std::nullopt;
#else
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(tool, {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path,
                         QStringLiteral("-")});
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
#endif
}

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

    void article(const QString& code, const char* vat, double net, double gross)
    {
        db.mgart.records.push_back(
            fixture::makeRecord(db.mgart, {{QStringLiteral("Codice"), FieldValue::text(code)},
                                           {QStringLiteral("CodiceIva"), txt(vat)},
                                           {QStringLiteral("Prezzounitario"), FieldValue::floating(net)},
                                           {QStringLiteral("Prezzoivato"), FieldValue::floating(gross)}}));
    }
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

    // Prints the run's summary into a PDF file through the print dialog; its pages' text.
    std::optional<QStringList> print(const QString& journalId)
    {
        const QString pdf = out.filePath(QStringLiteral("riepilogo.pdf"));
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
};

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
    const std::optional<QStringList> pages = print(id);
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
             // The records each table had written, out of those it holds.
             R"(Anagrafica articoli +1 su 2\n)",
             R"(Dati di fatturazione +0 su 0\n)",
             R"(Bolli e spese postali +0 su 0\n)",
             R"(Listini clienti +1 su 2\n)",
             R"(Anagrafica clienti +2 su 3\n)",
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

TEST_F(SummaryPrint, ARunOfSeveralPairsNamesEachPair)
{
    db.addCode(QStringLiteral("10"), "Aliquota ridotta 10%", 10);
    db.addCode(QStringLiteral("11"), "Aliquota ridotta 11%", 11);
    article(QStringLiteral("A1"), "20", 100, 120);
    article(QStringLiteral("A2"), "10", 50, 55);
    const QString id = run({"Chkmgart", "ChkIvatomgart", "Chkcgana"}, {{"10", "11", std::nullopt}});
    const std::optional<QStringList> pages = print(id);
    SKIP_WITHOUT_PDFTOTEXT(pages);

    ASSERT_EQ(pages->size(), 1);
    for (const char* pattern : {
             R"(Coppia 1, sostituito +20 - Aliquota ordinaria 20% \(aliquota 20%\)\n)",
             R"(Coppia 1, nuovo codice +22 - Aliquota ordinaria 22% \(aliquota 22%\)\n)",
             R"(Coppia 2, sostituito +10 - Aliquota ridotta 10% \(aliquota 10%\)\n)",
             R"(Coppia 2, nuovo codice +11 - Aliquota ridotta 11% \(aliquota 11%\)\n)",
             R"(Anagrafica articoli +2 su 2\n)",
             R"(Anagrafica clienti +3 su 3\n)",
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
         {"Importo ivato +non ricalcolato", "Esito +annullata", "Anagrafica clienti +2 su 3",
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
    for (const char* expected : {"Pagina 1 di 1", "Anagrafica articoli +1 su 1",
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
    const std::optional<QStringList> pages = print(run({"Chkmgart", "ChkIvatomgart"}));
    SKIP_WITHOUT_PDFTOTEXT(pages);

    ASSERT_GE(pages->size(), 3);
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
    printRunSummary(&ui->window, *ui->prompter, *ui->dm, db.path(), id);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(ui->prompter->shown.size() == 1); // the run's confirmation, nothing since
}

TEST_F(SummaryPrint, AnUnknownRunIsRefusedBeforeTheDialog)
{
    run({"Chkcgana"});
    bool asked = false;
    ui->prompter->onPrinter = [&](QPrinter&) { return asked = true; };
    EXPECT_THROW(printRunSummary(&ui->window, *ui->prompter, *ui->dm, db.path(), QStringLiteral("nessuno")),
                 StoreError);
    EXPECT_FALSE(asked);
}

} // namespace
} // namespace sostavo::test

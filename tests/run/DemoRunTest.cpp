// The demo database through the window's options: whatever a newcomer tries on it must complete.
// What a run does on it depends on the records under the old and the new code and on their rates,
// so every code goes in as the old code and as the new one, in both modes, with all sections and
// both "Importo ivato" boxes ticked and the decimals going round 0 to 10; then each section alone,
// with and without its "Importo ivato", on the change the demo is made for. Each run starts from a
// fresh copy, and its summaries must count every record it should. (Every pair of codes in both
// modes would take some 300 runs, each syncing its tables to disk: too slow for a test.)
#include "RunDatabase.h"

#include "fixture/DemoDatabase.h"

#include <gtest/gtest.h>

#include <exception>
#include <map>
#include <set>
#include <string>

namespace sostavo::test
{
namespace
{

using Summary = RunView::Summary;

enum class Mode { None, FromNet, Separation };

struct Ticks {
    const char* name;
    bool articles, grossArticles, lists, grossLists, customers;
};

const Ticks Everything{"all sections, both gross", true, true, true, true, true};

struct Options {
    Ticks ticks;
    Mode mode;
    int decimals;
    QString oldCode, newCode;
};

QString describe(const Options& o)
{
    const char* mode = o.mode == Mode::FromNet ? "from net" : o.mode == Mode::Separation ? "separation" : "-";
    return QStringLiteral("%1 -> %2, %3, %4, %5 decimals")
        .arg(o.oldCode, o.newCode, QLatin1String(o.ticks.name), QLatin1String(mode))
        .arg(o.decimals);
}

// What the demo holds, read from the specs it is written from: what a run must count.
struct Demo {
    std::vector<fixture::TableSpec> tables = fixture::demoDatabase();
    std::vector<QString> codes;
    std::map<QString, QString> articleCode; // article -> its VAT code
    std::vector<QString> listArticles;      // the article of every price-list row
    std::vector<QString> customerCodes;

    Demo()
    {
        for (const fixture::TableSpec& t : tables) {
            const auto column = [&t](const char* name) {
                return static_cast<size_t>(fixture::fieldIndex(t, QString::fromLatin1(name)));
            };
            for (const auto& r : t.records) {
                if (t.fileName == fixture::CodIvaFile)
                    codes.push_back(r[column("Codice")].asText());
                else if (t.fileName == fixture::MgartFile)
                    articleCode[r[column("Codice")].asText()] = r[column("CodiceIva")].asText();
                else if (t.fileName == fixture::MglisFile)
                    listArticles.push_back(r[column("Codice_Articolo")].asText());
                else if (t.fileName == fixture::CganaFile)
                    customerCodes.push_back(
                        r[column("Esenzioneiva")].isNull() ? QString() : r[column("Esenzioneiva")].asText());
            }
        }
    }

    void copyInto(RunDatabase& db) const
    {
        for (const fixture::TableSpec& t : tables)
            for (fixture::TableSpec* member : {&db.codIva, &db.mgart, &db.mglis, &db.cgana,
                                               &db.datiFatturazione, &db.bolli, &db.tabgenerale})
                if (member->fileName == t.fileName)
                    *member = t;
        db.write();
    }

    // The summaries a run must end with, section by section ("0/0" where it did not run).
    std::map<Summary, QString> summaries(const Options& o) const
    {
        const auto fraction = [](size_t changed, size_t all) {
            return QStringLiteral("%1/%2").arg(changed).arg(all);
        };
        std::map<Summary, QString> expected{{Summary::Label9, QStringLiteral("0/0")},
                                            {Summary::Label10, QStringLiteral("0/0")},
                                            {Summary::Label11, QStringLiteral("0/0")}};
        if (o.ticks.articles) {
            size_t n = 0;
            for (const auto& [article, code] : articleCode)
                n += code == o.oldCode;
            expected[Summary::Label9] = fraction(n, articleCode.size());
        }
        if (o.ticks.lists) {
            size_t n = 0;
            for (const QString& article : listArticles) {
                const auto it = articleCode.find(article);
                n += it != articleCode.end() && (it->second == o.oldCode || it->second == o.newCode);
            }
            expected[Summary::Label10] = fraction(n, listArticles.size());
        }
        if (o.ticks.customers) {
            size_t n = 0;
            for (const QString& code : customerCodes)
                n += code == o.oldCode;
            expected[Summary::Label11] = fraction(n, customerCodes.size());
        }
        return expected;
    }
};

// Every code as the old code, once with itself and once with the next code of the VAT table as
// the new one, in both modes: every code is then old and new in both modes.
std::vector<Options> everyCodeBothWays(const Demo& demo)
{
    std::vector<Options> all;
    int round = 0;
    const size_t n = demo.codes.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t partner : {i, (i + 1) % n})
            for (Mode mode : {Mode::FromNet, Mode::Separation})
                all.push_back({Everything, mode, round++ % 11, demo.codes[i], demo.codes[partner]});
    return all;
}

// Each section on its own and the sections without their gross boxes, on the demo's own change.
std::vector<Options> eachSection()
{
    const Ticks ticks[] = {
        {"articles", true, false, false, false, false},
        {"articles, gross", true, true, false, false, false},
        {"price lists", false, false, true, false, false},
        {"price lists, gross", false, false, true, true, false},
        {"customers", false, false, false, false, true},
        {"all sections, no gross", true, false, true, false, true},
        {"articles and price lists, gross of the lists only", true, false, true, true, false},
    };
    std::vector<Options> all;
    int round = 0;
    for (const Ticks& t : ticks) {
        const bool gross = t.grossArticles || t.grossLists;
        for (Mode mode : gross ? std::vector{Mode::FromNet, Mode::Separation} : std::vector{Mode::None})
            all.push_back({t, mode, (round += 3) % 11, QStringLiteral("20"), QStringLiteral("22")});
    }
    return all;
}

std::string summaryLine(const std::map<Summary, QString>& summaries)
{
    QStringList parts;
    for (const auto& [label, text] : summaries)
        parts << QStringLiteral("Label%1 %2").arg(FakeView::summaryNumber(label)).arg(text);
    return parts.join(QStringLiteral(", ")).toStdString();
}

void runOnAFreshCopy(const Demo& demo, const Options& o)
{
    SCOPED_TRACE(describe(o).toStdString());
    RunDatabase db;
    demo.copyInto(db);
    db.typeCodes(o.oldCode, o.newCode);
    if (o.ticks.articles)
        db.tickArticles(o.ticks.grossArticles);
    if (o.ticks.lists)
        db.tickPriceLists(o.ticks.grossLists);
    if (o.ticks.customers)
        db.tickCustomers();
    if (o.mode == Mode::FromNet)
        db.chooseFromNet();
    else if (o.mode == Mode::Separation)
        db.chooseSeparation();
    db.setDecimals(QString::number(o.decimals));

    try {
        db.run();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "the run stopped: " << e.what();
        return;
    }
    EXPECT_TRUE(db.view.refusals.isEmpty()) << db.view.refusals.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(summaryLine(db.view.summaries), summaryLine(demo.summaries(o)));
}

TEST(DemoDatabase, EveryOptionOfTheWindowCompletes)
{
    const Demo demo;
    ASSERT_GE(demo.codes.size(), 10u);

    std::set<std::pair<Mode, int>> modesAndDecimals;
    std::set<std::pair<Mode, QString>> asOld, asNew;
    for (const Options& o : everyCodeBothWays(demo)) {
        runOnAFreshCopy(demo, o);
        modesAndDecimals.insert({o.mode, o.decimals});
        asOld.insert({o.mode, o.oldCode});
        asNew.insert({o.mode, o.newCode});
    }
    EXPECT_EQ(modesAndDecimals.size(), 2 * 11u) << "every number of decimals in both modes";
    EXPECT_EQ(asOld.size(), 2 * demo.codes.size()) << "every code as the old one in both modes";
    EXPECT_EQ(asNew.size(), 2 * demo.codes.size()) << "every code as the new one in both modes";

    for (const Options& o : eachSection())
        runOnAFreshCopy(demo, o);
}

} // namespace
} // namespace sostavo::test

// The checks of a set of moves, before any table is touched.
#include "run/MoveChecks.h"

#include <gtest/gtest.h>

#include <vector>

namespace sostavo::test
{
namespace
{

// A move whose codes are both in the VAT table.
DescribedMove known(const char* oldCode, const char* newCode)
{
    // No list means an unlimited move. The two descriptions are what mark the codes as found in
    // the VAT table; their wording does not matter to these cases.
    return {{QString::fromLatin1(oldCode), QString::fromLatin1(newCode), std::nullopt},
            QStringLiteral("Aliquota"),
            QStringLiteral("Aliquota")};
}

// The same, limited to a list of articles.
DescribedMove listed(const char* oldCode, const char* newCode, const char* source, QStringList codes)
{
    DescribedMove move = known(oldCode, newCode);
    // Even an empty list of codes sets the optional, so the move counts as limited. The
    // "vuoto.csv" case depends on this to tell an empty list from no list.
    move.move.articles = ArticleList{QString::fromLatin1(source), std::move(codes)};
    return move;
}

// A move whose codes the VAT table would hold as oldStored and newStored, cut to its code field.
DescribedMove stored(DescribedMove move, const char* oldStored, const char* newStored)
{
    // Only the stored forms change, while the codes as given stay in the move. With E151 stored as
    // E15, a refusal can still quote the pair as 20:E151 and yet detect that it meets E15:22.
    move.oldStored = QString::fromLatin1(oldStored);
    move.newStored = QString::fromLatin1(newStored);
    return move;
}

// A set with several faults gets a single refusal, and its text depends on the order of the
// checks: 20:22, 22:23 and an unknown 98 together are refused for the unknown code, not for the
// chain.
TEST(MoveChecks, EachSetIsRefusedWithTheTextOfItsFirstFault)
{
    DescribedMove unknownOld = known("99", "22");
    // An empty description is how a code missing from the VAT table looks to the checks. The code
    // itself stays, so the refusal can name the pair 99:22.
    unknownOld.oldDescription.clear();
    DescribedMove unknownNew = known("10", "98");
    unknownNew.newDescription.clear();

    struct Case {
        const char* name;
        // The order matters, because the texts quote it. Two pairs with the same old code are
        // named as given, 5:22 before 5:10 if it came first.
        std::vector<DescribedMove> pairs;
        const char* refusal; // empty: the set may run
    };
    // A chain is named in the order in which the codes pass, not as given: 22:23 followed by 20:22
    // is still reported as "20:22 e 22:23". A pair onto itself is accepted beside unrelated ones,
    // but 10:20 beside 20:20 is a chain, since 20 is new in one and old in the other. Two pairs
    // may share a new code freely; sharing an old code needs a list on both, with no article in
    // common.
    const Case cases[] = {
        {"one pair", {known("20", "22")}, ""},
        {"pairs apart", {known("20", "22"), known("10", "11"), known("4", "5")}, ""},
        {"two pairs into the same code", {known("20", "22"), known("21", "22")}, ""},
        {"a pair onto itself beside another", {known("20", "20"), known("10", "11")}, ""},
        {"one pair, old code unknown", {unknownOld}, "Codice IVA \"da sostituire\" errato o mancante"},
        {"one pair, new code unknown", {unknownNew}, "Codice IVA \"destinazione\" errato o mancante"},
        {"several pairs, old code unknown",
         {known("20", "22"), unknownOld},
         "Codice IVA \"da sostituire\" errato o mancante nella coppia 99:22"},
        {"several pairs, new code unknown",
         {unknownNew, known("20", "22")},
         "Codice IVA \"destinazione\" errato o mancante nella coppia 10:98"},
        {"an unknown code comes before a chain",
         {known("20", "22"), known("22", "23"), unknownNew},
         "Codice IVA \"destinazione\" errato o mancante nella coppia 10:98"},
        {"the same old code twice",
         {known("20", "22"), known("10", "11"), known("20", "23")},
         "Il codice IVA \"20\" da sostituire è indicato in due coppie, 20:22 e 20:23: indicare una sola "
         "coppia per ogni codice."},
        {"the same pair twice",
         {known("20", "22"), known("20", "22")},
         "Il codice IVA \"20\" da sostituire è indicato in due coppie, 20:22 e 20:22"},
        {"a chain",
         {known("20", "22"), known("22", "23")},
         "Le coppie 20:22 e 22:23 sono concatenate: il codice IVA \"22\" è quello nuovo della prima e quello "
         "da sostituire della seconda. Fare due elaborazioni, una dopo l'altra, nell'ordine voluto."},
        {"a chain given backwards", {known("22", "23"), known("20", "22")}, "Le coppie 20:22 e 22:23"},
        {"a swap", {known("20", "22"), known("22", "20")}, "Le coppie 20:22 e 22:20 sono concatenate"},
        {"a pair onto itself beside one from its code",
         {known("20", "20"), known("10", "20")},
         "Le coppie 10:20 e 20:20 sono concatenate"},
        // A code split between new codes by goods: the 2024 split of the 5 % code.
        {"one old code, disjoint lists",
         {listed("5", "10", "a.csv", {"P1", "P2"}), listed("5", "22", "b.csv", {"S1"})},
         ""},
        {"a limited move beside other codes", {listed("5", "10", "a.csv", {"P1"}), known("20", "22")}, ""},
        {"one old code, lists sharing an article",
         {listed("5", "10", "a.csv", {"P1", "P2"}), listed("5", "22", "b.csv", {"S1", "P2"})},
         "L'articolo \"P2\" è negli elenchi di due coppie con lo stesso codice da sostituire, 5:10 (a.csv) e "
         "5:22 (b.csv): un articolo può passare a un solo codice nuovo."},
        {"one old code, a limited and an unlimited move",
         {listed("5", "10", "a.csv", {"P1"}), known("5", "22")},
         "Il codice IVA \"5\" da sostituire è indicato in due coppie, 5:10 e 5:22, e solo una ha un elenco "
         "di "
         "articoli"},
        {"one old code, the unlimited move first",
         {known("5", "22"), listed("5", "10", "a.csv", {"P1"})},
         "Il codice IVA \"5\" da sostituire è indicato in due coppie, 5:22 e 5:10, e solo una"},
        {"a list with no code",
         {listed("5", "10", "vuoto.csv", {})},
         "L'elenco di articoli vuoto.csv della coppia 5:10 non contiene nessun codice articolo."},
        {"a chain through a code cut to the VAT table's field",
         {stored(known("20", "E151"), "20", "E15"), stored(known("E15", "22"), "E15", "22")},
         "Le coppie 20:E151 e E15:22 sono concatenate: i codici IVA \"E151\" e \"E15\" sono lo stesso codice "
         "\"E15\" per la tabella dei codici IVA, quello nuovo della prima e quello da sostituire della "
         "seconda."},
        {"an old code cut to another's",
         {stored(known("E151", "22"), "E15", "22"), known("E15", "10")},
         "Il codice IVA \"E151\" da sostituire è indicato in due coppie, E151:22 e E15:10"},
        {"a chain through a limited move",
         {listed("5", "10", "a.csv", {"P1"}), known("10", "22")},
         "Le coppie 5:10 e 10:22 sono concatenate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<RunRefusal> refusal = checkMoves(c.pairs);
        const QString expected = QString::fromUtf8(c.refusal);
        // An accepted set ends here, because there is no refusal whose text could be compared. The
        // message above reads the refusal only when the expectation fails, and then it has a
        // value.
        if (expected.isEmpty()) {
            EXPECT_FALSE(refusal) << refusal->text.toStdString();
            continue;
        }
        // Must stop the test when no refusal came back, since the next line reads its text.
        ASSERT_TRUE(refusal);
        // Only the beginning is compared, so a case may give just the part of a long text that
        // identifies the fault and the pairs.
        EXPECT_TRUE(refusal->text.startsWith(expected)) << refusal->text.toStdString();
    }
}

} // namespace
} // namespace sostavo::test

// Codes as typed on sostavo-run's command line against the widths of the fields that hold them: a
// code longer than the VAT table's code field is no code of it (the key search would land on the
// code of its first characters), a new code longer than a field it goes into is refused before
// anything is written, and a VAT table that holds a code twice refuses the run.
#include "RunDatabase.h"
#include "RunTool.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <list>

namespace sostavo::test
{
namespace
{

void widenCodeFields(RunDatabase& db, int width)
{
    fixture::field(db.mgart, QStringLiteral("CodiceIva")).size = width;
    fixture::field(db.cgana, QStringLiteral("Esenzioneiva")).size = width;
    for (const char* name : {"IvaSpeseTrasporto", "IvaSpeseIncasso"})
        fixture::field(db.datiFatturazione, QString::fromLatin1(name)).size = width;
    for (const char* name : {"CodiceIVABolli", "CodiceIVASpesePostali"})
        fixture::field(db.bolli, QString::fromLatin1(name)).size = width;
}

TEST(TypedCodes, ACodeTheFieldsCannotHoldWholeIsRefusedBeforeAnythingIsWritten)
{
    // "E15" in the VAT table beside the usual codes, whose code field is 3 wide.
    const auto exemption = [](RunDatabase& db) { db.addCode("E15", "Esente art. 15", num(0)); };
    // A VAT table whose code field is 4 wide, holding "N6.1"; the other tables' code fields as
    // they are (3 wide) unless the case widens them.
    const auto reverseCharge = [](RunDatabase& db) {
        fixture::field(db.codIva, QStringLiteral("Codice")).size = 4;
        db.addCode("N6.1", "Inversione contabile rottami", num(0));
    };

    struct Case {
        const char* name;
        std::function<void(RunDatabase&)> prepare;
        QStringList codes;
        int exitCode;
        const char* text; // expected at the start of stderr, or in stdout for status 0
        std::pair<const char*, const char*> held = {}; // an article and the code it holds after the run
    };
    const Case cases[] = {
        {"a new code one character too long",
         exemption,
         {"--old", "20", "--new", "E151"},
         1,
         "Codice IVA \"destinazione\" errato o mancante"},
        {"an old code one character too long",
         exemption,
         {"--old", "E151", "--new", "22"},
         1,
         "Codice IVA \"da sostituire\" errato o mancante"},
        {"the code itself", exemption, {"--old", "22", "--new", "E15"}, 0, "articoli 1/4\n", {"A4", "E15"}},
        {"a chain through a cut code",
         exemption,
         {"--pair", "20:E151", "--pair", "E15:22"},
         1,
         "Codice IVA \"destinazione\" errato o mancante nella coppia 20:E151"},
        {"a chain through a cut code, given backwards",
         exemption,
         {"--pair", "E15:22", "--pair", "20:E151"},
         1,
         "Codice IVA \"destinazione\" errato o mancante nella coppia 20:E151"},
        {"a new code wider than the articles' field",
         reverseCharge,
         {"--old", "20", "--new", "N6.1"},
         1,
         "Tabella \"mgart.DB\", campo \"CodiceIva\": il codice IVA \"N6.1\" è più lungo del campo, che ne "
         "terrebbe solo \"N6.\". Nessuna tabella è stata modificata."},
        {"wider than the invoicing data's field",
         [&](RunDatabase& db) {
             reverseCharge(db);
             widenCodeFields(db, 4);
             fixture::field(db.datiFatturazione, QStringLiteral("IvaSpeseIncasso")).size = 3;
         },
         {"--old", "20", "--new", "N6.1"},
         1,
         "Tabella \"Dati_Fatturazione.DB\", campo \"IvaSpeseIncasso\": il codice IVA \"N6.1\" è più lungo "
         "del campo"},
        {"wider than the customers' field",
         [&](RunDatabase& db) {
             reverseCharge(db);
             widenCodeFields(db, 4);
             fixture::field(db.cgana, QStringLiteral("Esenzioneiva")).size = 3;
         },
         {"--old", "20", "--new", "N6.1"},
         1,
         "Tabella \"CGAna.DB\", campo \"Esenzioneiva\": il codice IVA \"N6.1\" è più lungo del campo"},
        {"a field wide enough everywhere",
         [&](RunDatabase& db) {
             reverseCharge(db);
             widenCodeFields(db, 4);
         },
         {"--old", "20", "--new", "N6.1"},
         0,
         "articoli 2/4\nlistini 2/5\nclienti 1/3\n",
         {"A1", "N6.1"}},
        {"the old code may be wider than the fields",
         reverseCharge,
         {"--old", "N6.1", "--new", "22"},
         0,
         "articoli 0/4\nlistini 1/5\nclienti 0/3\n"},
        {"a code twice in the VAT table",
         [](RunDatabase& db) {
             db.codIva.keyFields = 0; // a table without its key can hold a code twice
             db.addCode("22", "Aliquota ordinaria", num(22));
         },
         {"--old", "20", "--new", "22"},
         1,
         "Tabella \"tabcodiva.DB\", campo \"Codice\": il codice IVA \"22\" è presente in più record. "
         "Correggere la tabella dei codici IVA prima di elaborare: nessuna tabella è stata modificata."},
        {"a code twice, not one of the run's",
         [](RunDatabase& db) {
             db.codIva.keyFields = 0;
             db.addCode("NR", "Non rilevante", blank);
         },
         {"--old", "20", "--new", "22"},
         1,
         "Tabella \"tabcodiva.DB\", campo \"Codice\": il codice IVA \"NR\""},
    };
    const QStringList sections{
        "--articles", "--lists", "--customers", "--gross-articles", "--gross-lists", "--mode", "net",
        "--decimals", "2"};
    std::list<RunDatabase> databases; // kept to the end: a folder's identity is not handed on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunDatabase& db = databases.emplace_back();
        c.prepare(db);
        fillThreeSections(db);
        db.write();
        db.dm.reset();
        const auto before = db.allFileBytes();
        const QString expected = QString::fromUtf8(c.text);
        // The preview makes the same checks and is refused alike.
        for (const bool preview : {true, false}) {
            SCOPED_TRACE(preview ? "preview" : "run");
            const ToolResult result = runTool(QStringList{"--db", db.dir.path()} + c.codes + sections +
                                              (preview ? QStringList{"--dry-run"} : QStringList{}));
            EXPECT_EQ(result.exitCode, c.exitCode) << result.err.toStdString();
            if (c.exitCode != 0) {
                EXPECT_TRUE(result.err.startsWith(expected)) << result.err.toStdString();
                EXPECT_EQ(db.allFileBytes(), before);
            } else {
                EXPECT_TRUE(result.out.startsWith(expected)) << result.out.toStdString();
            }
        }
        if (c.held.first) {
            for (const Row& article : db.read(fixture::MgartFile)) {
                if (article.at(QStringLiteral("Codice")) == txt(c.held.first)) {
                    EXPECT_EQ(article.at(QStringLiteral("CodiceIva")), txt(c.held.second));
                }
            }
        }
        if (c.exitCode != 0) {
            // A refused run keeps no journal.
            const ToolResult history = runTool({"--db", db.dir.path(), "--history"});
            EXPECT_EQ(history.out, "Nessuna elaborazione registrata per questa cartella.\n");
        }
    }
}

} // namespace
} // namespace sostavo::test

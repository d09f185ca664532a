// sostavo-bench-sqlite DIR OLD NEW DBFILE [MODE]: the SQLite baseline. Loads the tables of DIR
// (read with our own store) into a new SQLite database DBFILE, with indexes on the key fields;
// then, timed, makes the run's code replacements and recomputes the prices to 2 decimals as
// UPDATE statements in one transaction. MODE is "net" (the default: the gross price rebuilt from
// the net one) or "separation" (the old VAT taken out of the gross price at four decimals, the
// new one applied, the net rewritten where it differs), the two modes of the run's benchmark.
//
// Prints the same summary lines as sostavo-run and "timed=<seconds>" for the UPDATE phase alone.
// Loading is not timed.
#include "data/Alias.h"
#include "data/Errors.h"
#include "data/store/ParadoxTable.h"
#include "data/values/Currency.h"
#include "pricing/GrossPrice.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

using sostavo::FieldValue;

[[noreturn]] void die(const std::string& text)
{
    std::fprintf(stderr, "sostavo-bench-sqlite: %s\n", text.c_str());
    std::exit(1);
}

void exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
        die(std::string(sql) + ": " + (error ? error : "?"));
}

class Statement
{
  public:
    Statement(sqlite3* db, const std::string& sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &m_statement, nullptr) != SQLITE_OK)
            die(sql + ": " + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const FieldValue& value)
    {
        int rc = SQLITE_OK;
        switch (value.kind()) {
        case FieldValue::Kind::Null:
            rc = sqlite3_bind_null(m_statement, index);
            break;
        case FieldValue::Kind::Text: {
            const QByteArray utf8 = value.asText().toUtf8();
            rc = sqlite3_bind_text(m_statement, index, utf8.constData(), static_cast<int>(utf8.size()),
                                   SQLITE_TRANSIENT);
            break;
        }
        default:
            rc = sqlite3_bind_double(m_statement, index, value.toFloat());
            break;
        }
        if (rc != SQLITE_OK)
            die(sqlite3_errmsg(m_db));
    }
    void bind(int index, const std::string& text)
    {
        if (sqlite3_bind_text(m_statement, index, text.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK)
            die(sqlite3_errmsg(m_db));
    }
    void bind(int index, double value)
    {
        if (sqlite3_bind_double(m_statement, index, value) != SQLITE_OK)
            die(sqlite3_errmsg(m_db));
    }
    // Runs to the end; answers the rows changed.
    int run()
    {
        int rc;
        while ((rc = sqlite3_step(m_statement)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            die(sqlite3_errmsg(m_db));
        sqlite3_reset(m_statement);
        return sqlite3_changes(m_db);
    }

  private:
    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

// Copies every record of a Paradox table into the SQLite table of the same fields.
int load(sqlite3* db, const QString& file, const char* table, const QStringList& fields)
{
    sostavo::ParadoxTable source(QStringLiteral("Vusk"), file, QString());
    source.SetActive(true);
    QStringList marks;
    for (int i = 0; i < fields.size(); ++i)
        marks << QStringLiteral("?");
    Statement insert(db, QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                             .arg(QLatin1String(table), fields.join(u','), marks.join(u','))
                             .toStdString());
    const int n = source.RecordCount();
    source.First();
    for (int i = 0; i < n; ++i) {
        for (int f = 0; f < fields.size(); ++f)
            insert.bind(f + 1, source.ReadField(fields[f]));
        insert.run();
        source.Next();
    }
    return n;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: sostavo-bench-sqlite DIR OLD NEW DBFILE [net|separation]\n");
        return 2;
    }
    const std::string mode = argc == 6 ? argv[5] : "net";
    if (mode != "net" && mode != "separation")
        die("unknown mode " + mode);
    const bool separation = mode == "separation";
    const std::string oldCode = argv[2];
    const std::string newCode = argv[3];
    const QString dbFile = QString::fromLocal8Bit(argv[4]);
    QFile::remove(dbFile);
    sostavo::overrideAlias(QStringLiteral("Vusk"), QString::fromLocal8Bit(argv[1]));

    sqlite3* db = nullptr;
    if (sqlite3_open(argv[4], &db) != SQLITE_OK)
        die(std::string("cannot open ") + argv[4]);
    // The commit is durable (SQLite's default synchronous mode), as the run flushes each section
    // to disk; a cache that holds the whole database, so the timed phase pays for SQL and not
    // for re-reading pages.
    exec(db, "PRAGMA cache_size=-524288");
    exec(db, "CREATE TABLE tabcodiva(Codice TEXT PRIMARY KEY, Descrizione TEXT, Percentuale REAL)");
    exec(db,
         "CREATE TABLE mgart(Codice TEXT PRIMARY KEY, Descrizione TEXT, CodiceIva TEXT, Prezzounitario REAL,"
         " Prezzoivato REAL, UnitaMisura TEXT)");
    exec(db,
         "CREATE TABLE mglis(Codice_Articolo TEXT, Codice_Listino TEXT, Percentuale_IVA REAL,"
         " Prezzo_Listino REAL, Prezzo_Listino_Ivato REAL, PRIMARY KEY(Codice_Articolo, Codice_Listino))");
    exec(db, "CREATE TABLE cgana(Codice TEXT PRIMARY KEY, Ragionesociale TEXT, Esenzioneiva TEXT, PartitaIva "
             "TEXT)");
    exec(db, "CREATE TABLE Dati_Fatturazione(Divisione TEXT PRIMARY KEY, IvaSpeseTrasporto TEXT, "
             "IvaSpeseIncasso TEXT)");
    exec(db, "CREATE TABLE Bolli(CodiceIVABolli TEXT, CodiceIVASpesePostali TEXT, Importo REAL)");

    int articles = 0;
    int rows = 0;
    int customers = 0;
    try {
        exec(db, "BEGIN");
        load(db, QStringLiteral("tabcodiva.DB"), "tabcodiva", {"Codice", "Descrizione", "Percentuale"});
        articles =
            load(db, QStringLiteral("mgart.DB"), "mgart",
                 {"Codice", "Descrizione", "CodiceIva", "Prezzounitario", "Prezzoivato", "UnitaMisura"});
        rows = load(db, QStringLiteral("MGLis.DB"), "mglis",
                    {"Codice_Articolo", "Codice_Listino", "Percentuale_IVA", "Prezzo_Listino",
                     "Prezzo_Listino_Ivato"});
        customers = load(db, QStringLiteral("CGAna.DB"), "cgana",
                         {"Codice", "Ragionesociale", "Esenzioneiva", "PartitaIva"});
        load(db, QStringLiteral("Dati_Fatturazione.DB"), "Dati_Fatturazione",
             {"Divisione", "IvaSpeseTrasporto", "IvaSpeseIncasso"});
        load(db, QStringLiteral("Bolli.DB"), "Bolli", {"CodiceIVABolli", "CodiceIVASpesePostali", "Importo"});
        exec(db, "COMMIT");
    } catch (const sostavo::Error& error) {
        die(error.text().toStdString());
    }
    exec(db, "ANALYZE");

    const auto start = std::chrono::steady_clock::now();
    exec(db, "BEGIN");
    const auto rateOf = [db](const std::string& code) {
        double rate = 0;
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT coalesce(Percentuale, 0) FROM tabcodiva WHERE Codice = ?1", -1, &s,
                               nullptr) != SQLITE_OK)
            die(sqlite3_errmsg(db));
        sqlite3_bind_text(s, 1, code.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(s) == SQLITE_ROW)
            rate = sqlite3_column_double(s, 0);
        sqlite3_finalize(s);
        return FieldValue::floating(rate).toCurrency();
    };
    const sostavo::Currency rate = rateOf(newCode);
    const auto multiplierValue = [](sostavo::Currency rate) {
        return static_cast<double>(sostavo::multiplierOf(rate).count()) / sostavo::Currency::Scale;
    };
    const double multiplier = multiplierValue(rate);
    const double oldMultiplier = multiplierValue(rateOf(oldCode));
    const double rateValue = static_cast<double>(rate.count()) / sostavo::Currency::Scale;

    // From the net price: the gross price from the net one at four decimals, then to two; a blank
    // net leaves the gross price only rounded. By separation: the net taken out of the gross price
    // with the old multiplier (?4 for articles, the row's own rate for price-list rows) at four
    // decimals, the gross rebuilt from it with the new one; the net rewritten, to two decimals,
    // where it differs from the one taken out.
    const auto grossOf = [separation](const std::string& net, const std::string& gross,
                                      const std::string& oldMultiplier) {
        if (separation)
            return "round(round(round(" + gross + " / " + oldMultiplier + ", 4) * ?3, 4), 2)";
        return "round(CASE WHEN " + net + " IS NULL THEN " + gross + " ELSE round(" + net +
               " * ?3, 4) END, 2)";
    };
    const auto netOf = [separation](const std::string& net, const std::string& gross,
                                    const std::string& oldMultiplier) {
        if (!separation)
            return net;
        const std::string taken = "round(" + gross + " / " + oldMultiplier + ", 4)";
        return "CASE WHEN " + gross + " IS NULL OR " + net + " = " + taken + " THEN " + net + " ELSE round(" +
               taken + ", 2) END";
    };
    Statement updateArticles(
        db, "UPDATE mgart SET Prezzoivato = " + grossOf("Prezzounitario", "Prezzoivato", "?4") +
                ", Prezzounitario = " + netOf("Prezzounitario", "Prezzoivato", "?4") +
                ", CodiceIva = ?2 WHERE CodiceIva = ?1");
    updateArticles.bind(1, oldCode);
    updateArticles.bind(2, newCode);
    updateArticles.bind(3, multiplier);
    if (separation)
        updateArticles.bind(4, oldMultiplier);
    const int articlesChanged = updateArticles.run();

    for (const char* sql :
         {"UPDATE Dati_Fatturazione SET IvaSpeseTrasporto = ?2 WHERE IvaSpeseTrasporto = ?1",
          "UPDATE Dati_Fatturazione SET IvaSpeseIncasso = ?2 WHERE IvaSpeseIncasso = ?1",
          "UPDATE Bolli SET CodiceIVABolli = ?2 WHERE CodiceIVABolli = ?1",
          "UPDATE Bolli SET CodiceIVASpesePostali = ?2 WHERE CodiceIVASpesePostali = ?1"}) {
        Statement scan(db, sql);
        scan.bind(1, oldCode);
        scan.bind(2, newCode);
        scan.run();
    }

    const std::string rowMultiplier = "round(1 + coalesce(Percentuale_IVA, 0) / 100, 4)";
    Statement updateRows(
        db, "UPDATE mglis SET Prezzo_Listino_Ivato = " +
                grossOf("Prezzo_Listino", "Prezzo_Listino_Ivato", rowMultiplier) +
                ", Prezzo_Listino = " + netOf("Prezzo_Listino", "Prezzo_Listino_Ivato", rowMultiplier) +
                ", Percentuale_IVA = ?4 WHERE Codice_Articolo IN"
                " (SELECT Codice FROM mgart WHERE CodiceIva = ?1 OR CodiceIva = ?2)");
    updateRows.bind(1, oldCode);
    updateRows.bind(2, newCode);
    updateRows.bind(3, multiplier);
    updateRows.bind(4, rateValue);
    const int rowsChanged = updateRows.run();

    Statement updateCustomers(db, "UPDATE cgana SET Esenzioneiva = ?2 WHERE Esenzioneiva = ?1");
    updateCustomers.bind(1, oldCode);
    updateCustomers.bind(2, newCode);
    const int customersChanged = updateCustomers.run();
    exec(db, "COMMIT");
    const double timed = secondsSince(start);
    sqlite3_close(db);

    std::printf("articoli %d/%d\nlistini %d/%d\nclienti %d/%d\ntimed=%.6f\n", articlesChanged, articles,
                rowsChanged, rows, customersChanged, customers, timed);
    return 0;
}

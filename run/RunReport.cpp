/*
 * Builds the summary of a kept run and writes its numbers in the Italian way. runReport finds the
 * run in the journal, turns its record into label and text pairs with runFacts, then matches the
 * journal's written counts with the tables the data module knows. Table names are compared in
 * lower case throughout, since the journal and the tables may differ in case. forEachChangedPrice
 * works on a finished report: it needs the run, folder, passwords and table names that runReport
 * stored there. All numbers end up in italianNumber, which expects plain text with a point for
 * decimals.
 */
#include "run/RunReport.h"

#include "data/DM_Tutto.h"
#include "data/Errors.h"
#include "data/changes/ChangeList.h"
#include "data/journal/JournalChanges.h"
#include "run/RunHistory.h"
#include "run/RunOptions.h"
#include "run/RunRecord.h"
#include "run/RunTotals.h"
#include "run/SectionTable.h"
#include "run/Sections.h"
#include "run/VatTableLookup.h"

#include <QDir>
#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace sostavo
{

namespace
{

// A table a run may write, the words the window uses for it and the section that writes it.
struct KnownTable {
    // Not owned: the data module holds the table and must outlive this entry.
    TableStore* table;
    QString name;
    QString section;
    bool main; // the table whose records the section counts
};

// In the order a run writes them: each section's main table under the section's title, the
// settings the article section also writes after the articles.
std::vector<KnownTable> knownTables(TDMTutto& dm)
{
    std::vector<KnownTable> tables;
    for (const SectionInfo& section : RunSections) {
        // SectionInfo holds a pointer to the data module's member, so the same section list serves
        // whichever module is passed in.
        tables.push_back({(dm.*section.mainTable).get(), section.titleText(), section.keyText(), true});
        if (section.id == SectionId::Articles) {
            tables.push_back({dm.Dati_Fatturazione.get(), QStringLiteral("Dati di fatturazione"),
                              section.keyText(), false});
            tables.push_back(
                {dm.Bolli.get(), QStringLiteral("Bolli e spese postali"), section.keyText(), false});
        }
    }
    return tables;
}

// "22 - Aliquota ordinaria 22% (aliquota 22%)", from the VAT table as it is now.
QString codeText(TableStore& codIVA, const QString& code)
{
    if (code.isEmpty())
        return QStringLiteral("—");
    // The reads below name a field but no code: they rely on findCode having left the table on the
    // code's row.
    if (!findCode(codIVA, code))
        return QStringLiteral("%1 (non più presente nella tabella dei codici IVA)").arg(code);
    const FieldValue description = codIVA.ReadField(QStringLiteral("Descrizione"));
    const FieldValue rate = codIVA.ReadField(RateField);
    QString text = code;
    if (!description.isNull())
        text += QStringLiteral(" - ") + description.toText();
    // A blank rate is printed as 0. Any other passes through the currency type first, so a rate
    // stored as floating point does not show its last bits.
    return text + QStringLiteral(" (aliquota %1%)")
                      .arg(rate.isNull()
                               ? QStringLiteral("0")
                               : italianNumber(plainValueText(FieldValue::currency(rate.toCurrency()))));
}

// The listed codes of a limited move the summary names, at most.
constexpr qsizetype ListedCodesPrinted = 200;

QString decimalsText(int decimals)
{
    return decimals == 1 ? QStringLiteral("1 decimale") : QStringLiteral("%1 decimali").arg(decimals);
}

std::vector<std::pair<QString, QString>> runFacts(const JournalSummary& run, const QString& folder,
                                                  TableStore& codIVA)
{
    const RunRecord record = RunRecord::read(run);
    std::vector<std::pair<QString, QString>> facts;
    facts.emplace_back(QStringLiteral("Cartella dei dati"), QDir::toNativeSeparators(folder));
    // A run of several moves names each one by its number: the old code, then the new one, then
    // the list it is limited to.
    const std::vector<Move>& moves = record.moves;
    // The labels carry a number only when there are several moves, counted from 1: the first
    // move's old code is then "Coppia 1, sostituito".
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const bool several = moves.size() > 1;
        facts.emplace_back(several ? QStringLiteral("Coppia %1, sostituito").arg(i + 1)
                                   : QStringLiteral("Codice IVA sostituito"),
                           codeText(codIVA, moves[i].oldCode));
        facts.emplace_back(several ? QStringLiteral("Coppia %1, nuovo codice").arg(i + 1)
                                   : QStringLiteral("Nuovo codice IVA"),
                           codeText(codIVA, moves[i].newCode));
        if (const std::optional<ArticleList>& list = moves[i].articles) {
            // The facts fill the first page: a long list is named up to a point, the rest counted
            // (each article whose price changed has its own row below all the same).
            QString codes = list->codes.mid(0, ListedCodesPrinted).join(QStringLiteral(", "));
            // A list of 250 codes prints the first 200 and then "e altri 50"; one of exactly 200
            // gets no such ending.
            if (list->codes.size() > ListedCodesPrinted)
                codes += QStringLiteral(" e altri %1").arg(list->codes.size() - ListedCodesPrinted);
            facts.emplace_back(several ? QStringLiteral("Coppia %1, solo gli articoli").arg(i + 1)
                                       : QStringLiteral("Solo gli articoli"),
                               QStringLiteral("%1 (elenco %2, %3 codici; clienti, dati di fatturazione e "
                                              "bolli non toccati)")
                                   .arg(codes, list->source)
                                   .arg(list->codes.size()));
        }
    }

    QStringList sections;
    for (const QString& section : record.sections)
        sections << runSectionName(section);
    QString sectionsText =
        sections.isEmpty() ? QStringLiteral("nessuna") : sections.join(QStringLiteral(", "));
    // Relies on the text having a first character, which is why a run with no section reads
    // "nessuna" and not an empty text.
    sectionsText[0] = sectionsText[0].toUpper();
    facts.emplace_back(QStringLiteral("Operazioni su"), sectionsText);

    QStringList gross;
    if (record.grossArticles)
        gross << sectionInfo(SectionId::Articles).nameText();
    if (record.grossLists)
        gross << sectionInfo(SectionId::PriceLists).nameText();
    if (gross.isEmpty()) {
        facts.emplace_back(QStringLiteral("Importo ivato"), QStringLiteral("non ricalcolato"));
    } else {
        facts.emplace_back(QStringLiteral("Importo ivato"),
                           QStringLiteral("ricalcolato per %1").arg(gross.join(QStringLiteral(" e "))));
        // The journal may hold a mode name this program does not know; it is then printed as
        // written instead of being dropped.
        const std::optional<PriceMode> mode = priceModeNamed(record.mode);
        facts.emplace_back(QStringLiteral("Calcolo importo IVATO"),
                           mode ? priceModeLabel(*mode) : record.mode);
        facts.emplace_back(QStringLiteral("Arrotondamento"), decimalsText(record.decimals));
        // When the choice was made the fact is printed even if no record was skipped, so the
        // reader can tell "none found" from "not asked for".
        if (record.skipBlankGross)
            facts.emplace_back(QStringLiteral("Record senza prezzo IVATO"),
                               record.skipped.empty()
                                   ? QStringLiteral("nessuno")
                                   : QStringLiteral("%1, lasciati invariati").arg(record.skipped.size()));
    }
    facts.emplace_back(QStringLiteral("Esito"), runStateText(run));
    facts.emplace_back(QStringLiteral("Giornale"), run.id);
    return facts;
}

QString keyValueText(const FieldValue& value)
{
    const QString plain = plainValueText(value);
    // Only numeric keys get thousands separators; a code kept as text stays as it is, even if it
    // is all digits.
    return value.isNumber() ? italianNumber(plain) : plain;
}

} // namespace

// A floating-point price is shown to the most decimals a run rounds to, so that what arithmetic
// leaves in its last bits (3.5999999999999996) does not show.
QString priceText(const FieldValue& value)
{
    if (value.isNull())
        return QStringLiteral("—");
    // Other kinds need no trimming of stray bits. Infinities and NaN also leave here, because
    // fixed notation and the trimming below make sense for finite values only.
    if (value.kind() != FieldValue::Kind::Float || !std::isfinite(value.asFloat()))
        return italianNumber(plainValueText(value), 2);
    // 3.5999999999999996 becomes "3.6000000000", is trimmed to "3.6" and printed as "3,60".
    QString plain = QString::number(value.asFloat(), 'f', MaxDecimals);
    // There is always a point in the text, as MaxDecimals is above zero, so the loop stops there
    // and cannot eat the zeros of a whole number: "100.0000000000" ends as "100." and then "100".
    while (plain.endsWith(u'0'))
        plain.chop(1);
    if (plain.endsWith(u'.'))
        plain.chop(1);
    // A tiny negative value such as -0.00000000001 rounds to zero but keeps its sign in the text.
    if (plain == QLatin1String("-0"))
        plain = QStringLiteral("0");
    return italianNumber(plain, 2);
}

RunReport runReport(TDMTutto& dm, const QString& folder, const QString& journalId)
{
    std::optional<JournalSummary> run = journalById(folder, journalId);
    if (!run)
        throw StoreError(
            QStringLiteral("L'elaborazione \"%1\" non è tra quelle conservate per la cartella \"%2\".")
                .arg(journalId, QDir::toNativeSeparators(folder)));
    RunReport report;
    report.run = std::move(*run);
    report.folder = folder;
    report.passwords = dm.passwords();
    report.started = report.run.started.toLocalTime();

    TableStore& company = *dm.tabgenerale;
    ensureOpenAndRefreshed(company);
    // A company table without records leaves the name empty; it does not stop the summary.
    if (company.RecordCount() > 0) {
        const FieldValue name = company.ReadField(QStringLiteral("Ragionesociale"));
        report.company = name.isNull() ? QString() : name.toText().trimmed();
    }

    // Must come before runFacts, which looks codes up in this table without opening it.
    ensureOpenAndRefreshed(*dm.CodIVA);
    report.facts = runFacts(report.run, folder, *dm.CodIVA);

    std::map<QString, std::int64_t> written; // by file name in lower case
    // Entries whose names differ only in case are added together, so each file has one count to
    // match below.
    for (auto it = report.run.written.begin(); it != report.run.written.end(); ++it)
        written[it.key().toLower()] += it.value().toInteger();
    const RunRecord record = RunRecord::read(report.run);
    const std::vector<QString>& sections = record.sections;
    report.skipped = record.skipped;
    const std::map<QString, std::int64_t> handled = handledPerTable(report.run);
    for (const KnownTable& known : knownTables(dm)) {
        const QString file = known.table->TableName().toLower();
        // Recorded before the test that may skip the table, so forEachChangedPrice finds a name
        // for every known table.
        report.tableNames[file] = known.name;
        const auto count = written.find(file);
        // A table is left out only if its section was not run and nothing was written to it. A
        // section that ran without changing anything still gets its line, with 0 written.
        if (std::find(sections.begin(), sections.end(), known.section) == sections.end() &&
            count == written.end())
            continue;
        RunReport::TableCount line{known.name, count == written.end() ? 0 : count->second, std::nullopt, file,
                                   std::nullopt};
        // What is still in the map after the loop belongs to tables that knownTables does not
        // list.
        if (count != written.end())
            written.erase(count);
        for (const auto& [table, records] : handled)
            if (table.compare(file, Qt::CaseInsensitive) == 0)
                line.handled = records;
        // The total is a courtesy: a table that cannot be opened now leaves it out, not the summary.
        try {
            ensureOpenAndRefreshed(*known.table);
            line.total = known.table->RecordCount();
        } catch (const StoreError&) {
        }
        report.counts.push_back(line);
    }
    // Goes over the journal's own entries and not the map, to print the names as the journal
    // spells them. These tables have no total or handled count.
    for (auto it = report.run.written.begin(); it != report.run.written.end(); ++it)
        if (written.count(it.key().toLower()))
            report.counts.push_back(
                {it.key(), it.value().toInteger(), std::nullopt, it.key().toLower(), std::nullopt});
    return report;
}

void forEachChangedPrice(const RunReport& report, const std::function<void(const PriceChange&)>& change)
{
    // One object is reused for every call, so a callback that keeps a price must copy it, not its
    // address.
    PriceChange price;
    readRunChanges(
        report.run,
        [&](const RecordChange& record) {
            bool keyed = false;
            for (const FieldChange& field : record.fields) {
                if (!isPriceField(field.field))
                    continue;
                // Table and key texts are built at the record's first price field and shared by
                // its other prices; a record with no changed price skips this work.
                if (!keyed) {
                    const auto name = report.tableNames.find(record.table.toLower());
                    price.table = name == report.tableNames.end() ? record.table : name->second;
                    price.key.clear();
                    for (const auto& [keyField, value] : record.key) {
                        if (!price.key.isEmpty())
                            price.key += QStringLiteral(" / ");
                        price.key += keyValueText(value);
                    }
                    // A table without key fields has only the record's position to tell its rows
                    // apart.
                    if (record.key.empty())
                        price.key = QStringLiteral("n. %1").arg(record.position);
                    keyed = true;
                }
                price.field = field.field;
                price.before = priceText(field.before);
                price.after = priceText(field.after);
                // Called once for each changed price field, so a record with two changed prices is
                // told twice.
                change(price);
            }
        },
        report.folder, report.passwords);
}

QString italianNumber(const QString& plain, int minDecimals)
{
    const qsizetype sign = plain.startsWith(u'-') ? 1 : 0;
    const qsizetype point = plain.indexOf(u'.');
    const qsizetype integerEnd = point < 0 ? plain.size() : point;
    const auto digitsOnly = [&](qsizetype from, qsizetype to) {
        // isDigit also accepts the digits of other scripts, hence the second test that keeps to
        // ASCII.
        for (qsizetype i = from; i < to; ++i)
            if (!plain[i].isDigit() || plain[i].unicode() > 0x7f)
                return false;
        return true;
    };
    // Only an optional minus, digits, and perhaps a point with digits after it are reformatted.
    // "12.", ".5", "1e5" and an empty text come back unchanged.
    if (integerEnd == sign || !digitsOnly(sign, integerEnd) ||
        (point >= 0 && (point + 1 == plain.size() || !digitsOnly(point + 1, plain.size()))))
        return plain;

    QString text = plain.left(sign);
    for (qsizetype i = sign; i < integerEnd; ++i) {
        // A separator goes in where the digits still to come are a multiple of three, but not
        // before the first one: "-1234" gives "-1.234" and "123" stays "123".
        if (i > sign && (integerEnd - i) % 3 == 0)
            text += u'.';
        text += plain[i];
    }
    QString fraction = point < 0 ? QString() : plain.mid(point + 1);
    // Only pads, never cuts: with a minimum of 2, "5" becomes "50" and "2575" keeps its four
    // decimals.
    if (fraction.size() < minDecimals)
        fraction += QString(minDecimals - fraction.size(), u'0');
    if (!fraction.isEmpty())
        text += u',' + fraction;
    return text;
}

} // namespace sostavo

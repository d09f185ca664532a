#include "run/RunReport.h"

#include "data/ChangeList.h"
#include "data/DM_Tutto.h"
#include "data/Errors.h"
#include "data/journal/JournalChanges.h"
#include "run/RunHistory.h"
#include "run/RunOptions.h"
#include "run/Sections.h"
#include "run/VatTableLookup.h"

#include <QDir>
#include <QJsonArray>

#include <array>
#include <cmath>

namespace sostavo
{

namespace
{

// The prices the sections recompute. A run also writes codes and the price lists' rate, which the
// summary's counts already cover.
const std::array<QString, 4> PriceFields{QStringLiteral("Prezzounitario"), QStringLiteral("Prezzoivato"),
                                         QStringLiteral("Prezzo_Listino"),
                                         QStringLiteral("Prezzo_Listino_Ivato")};

bool isPrice(const QString& field)
{
    for (const QString& price : PriceFields)
        if (field.compare(price, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A table a run may write, the words the window uses for it and the section that writes it.
struct KnownTable {
    TableStore* table;
    QString name;
    QString section;
};

// In the order a run writes them.
std::vector<KnownTable> knownTables(TDMTutto& dm)
{
    const QString articles = QStringLiteral("articles");
    return {{dm.Mgart.get(), QStringLiteral("Anagrafica articoli"), articles},
            {dm.Dati_Fatturazione.get(), QStringLiteral("Dati di fatturazione"), articles},
            {dm.Bolli.get(), QStringLiteral("Bolli e spese postali"), articles},
            {dm.mglis.get(), QStringLiteral("Listini clienti"), QStringLiteral("priceLists")},
            {dm.cgana.get(), QStringLiteral("Anagrafica clienti"), QStringLiteral("customers")}};
}

// "22 - Aliquota ordinaria 22% (aliquota 22%)", from the VAT table as it is now.
QString codeText(TableStore& codIVA, const QString& code)
{
    if (code.isEmpty())
        return QStringLiteral("—");
    if (!codIVA.FindKey(FieldValue::text(code)))
        return QStringLiteral("%1 (non più presente nella tabella dei codici IVA)").arg(code);
    const FieldValue description = codIVA.ReadField(QStringLiteral("Descrizione"));
    const FieldValue rate = codIVA.ReadField(RateField);
    QString text = code;
    if (!description.isNull())
        text += QStringLiteral(" - ") + description.toText();
    return text + QStringLiteral(" (aliquota %1%)")
                      .arg(rate.isNull()
                               ? QStringLiteral("0")
                               : italianNumber(plainValueText(FieldValue::currency(rate.toCurrency()))));
}

QString decimalsText(int decimals)
{
    return decimals == 1 ? QStringLiteral("1 decimale") : QStringLiteral("%1 decimali").arg(decimals);
}

std::vector<std::pair<QString, QString>> runFacts(const JournalSummary& run, const QString& folder,
                                                  TableStore& codIVA)
{
    const QJsonObject& details = run.details;
    std::vector<std::pair<QString, QString>> facts;
    facts.emplace_back(QStringLiteral("Cartella dei dati"), QDir::toNativeSeparators(folder));
    // A run of several pairs names each one by its number: the old code, then the new one.
    const std::vector<CodePair> pairs = runPairs(details);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const bool several = pairs.size() > 1;
        facts.emplace_back(several ? QStringLiteral("Coppia %1, sostituito").arg(i + 1)
                                   : QStringLiteral("Codice IVA sostituito"),
                           codeText(codIVA, pairs[i].oldCode));
        facts.emplace_back(several ? QStringLiteral("Coppia %1, nuovo codice").arg(i + 1)
                                   : QStringLiteral("Nuovo codice IVA"),
                           codeText(codIVA, pairs[i].newCode));
    }

    QStringList sections;
    for (const QJsonValue& section : details.value(QStringLiteral("sections")).toArray())
        sections << runSectionName(section.toString());
    QString sectionsText =
        sections.isEmpty() ? QStringLiteral("nessuna") : sections.join(QStringLiteral(", "));
    sectionsText[0] = sectionsText[0].toUpper();
    facts.emplace_back(QStringLiteral("Operazioni su"), sectionsText);

    QStringList gross;
    if (details.value(QStringLiteral("grossArticles")).toBool())
        gross << runSectionName(QStringLiteral("articles"));
    if (details.value(QStringLiteral("grossLists")).toBool())
        gross << runSectionName(QStringLiteral("priceLists"));
    if (gross.isEmpty()) {
        facts.emplace_back(QStringLiteral("Importo ivato"), QStringLiteral("non ricalcolato"));
    } else {
        facts.emplace_back(QStringLiteral("Importo ivato"),
                           QStringLiteral("ricalcolato per %1").arg(gross.join(QStringLiteral(" e "))));
        const QString name = details.value(QStringLiteral("mode")).toString();
        const std::optional<PriceMode> mode = priceModeNamed(name);
        facts.emplace_back(QStringLiteral("Calcolo importo IVATO"), mode ? priceModeLabel(*mode) : name);
        facts.emplace_back(QStringLiteral("Arrotondamento"),
                           decimalsText(details.value(QStringLiteral("decimals")).toInt()));
    }
    facts.emplace_back(QStringLiteral("Esito"), runStateText(run));
    facts.emplace_back(QStringLiteral("Giornale"), run.id);
    return facts;
}

QString keyValueText(const FieldValue& value)
{
    const QString plain = plainValueText(value);
    return value.isNumber() ? italianNumber(plain) : plain;
}

} // namespace

// A floating-point price is shown to the most decimals a run rounds to, so that what arithmetic
// leaves in its last bits (3.5999999999999996) does not show.
QString priceText(const FieldValue& value)
{
    if (value.isNull())
        return QStringLiteral("—");
    if (value.kind() != FieldValue::Kind::Float || !std::isfinite(value.asFloat()))
        return italianNumber(plainValueText(value), 2);
    QString plain = QString::number(value.asFloat(), 'f', MaxDecimals);
    while (plain.endsWith(u'0'))
        plain.chop(1);
    if (plain.endsWith(u'.'))
        plain.chop(1);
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
    report.started = report.run.started.toLocalTime();

    TableStore& company = *dm.tabgenerale;
    ensureOpenAndRefreshed(company);
    if (company.RecordCount() > 0) {
        const FieldValue name = company.ReadField(QStringLiteral("Ragionesociale"));
        report.company = name.isNull() ? QString() : name.toText().trimmed();
    }

    ensureOpenAndRefreshed(*dm.CodIVA);
    report.facts = runFacts(report.run, folder, *dm.CodIVA);

    std::map<QString, std::int64_t> written; // by file name in lower case
    for (auto it = report.run.written.begin(); it != report.run.written.end(); ++it)
        written[it.key().toLower()] += it.value().toInteger();
    const QJsonArray sections = report.run.details.value(QStringLiteral("sections")).toArray();
    for (const KnownTable& known : knownTables(dm)) {
        const QString file = known.table->TableName().toLower();
        report.tableNames[file] = known.name;
        const auto count = written.find(file);
        if (!sections.contains(known.section) && count == written.end())
            continue;
        RunReport::TableCount line{known.name, count == written.end() ? 0 : count->second, std::nullopt};
        if (count != written.end())
            written.erase(count);
        // The total is a courtesy: a table that cannot be opened now leaves it out, not the summary.
        try {
            ensureOpenAndRefreshed(*known.table);
            line.total = known.table->RecordCount();
        } catch (const StoreError&) {
        }
        report.counts.push_back(line);
    }
    for (auto it = report.run.written.begin(); it != report.run.written.end(); ++it)
        if (written.count(it.key().toLower()))
            report.counts.push_back({it.key(), it.value().toInteger(), std::nullopt});
    return report;
}

void forEachChangedPrice(const RunReport& report, const std::function<void(const PriceChange&)>& change)
{
    PriceChange price;
    readRunChanges(
        report.run,
        [&](const RecordChange& record) {
            bool keyed = false;
            for (const FieldChange& field : record.fields) {
                if (!isPrice(field.field))
                    continue;
                if (!keyed) {
                    const auto name = report.tableNames.find(record.table.toLower());
                    price.table = name == report.tableNames.end() ? record.table : name->second;
                    price.key.clear();
                    for (const auto& [keyField, value] : record.key) {
                        if (!price.key.isEmpty())
                            price.key += QStringLiteral(" / ");
                        price.key += keyValueText(value);
                    }
                    if (record.key.empty())
                        price.key = QStringLiteral("n. %1").arg(record.position);
                    keyed = true;
                }
                price.field = field.field;
                price.before = priceText(field.before);
                price.after = priceText(field.after);
                change(price);
            }
        },
        report.folder);
}

QString italianNumber(const QString& plain, int minDecimals)
{
    const qsizetype sign = plain.startsWith(u'-') ? 1 : 0;
    const qsizetype point = plain.indexOf(u'.');
    const qsizetype integerEnd = point < 0 ? plain.size() : point;
    const auto digitsOnly = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            if (!plain[i].isDigit() || plain[i].unicode() > 0x7f)
                return false;
        return true;
    };
    if (integerEnd == sign || !digitsOnly(sign, integerEnd) ||
        (point >= 0 && (point + 1 == plain.size() || !digitsOnly(point + 1, plain.size()))))
        return plain;

    QString text = plain.left(sign);
    for (qsizetype i = sign; i < integerEnd; ++i) {
        if (i > sign && (integerEnd - i) % 3 == 0)
            text += u'.';
        text += plain[i];
    }
    QString fraction = point < 0 ? QString() : plain.mid(point + 1);
    if (fraction.size() < minDecimals)
        fraction += QString(minDecimals - fraction.size(), u'0');
    if (!fraction.isEmpty())
        text += u',' + fraction;
    return text;
}

} // namespace sostavo

#include "run/CodesInUse.h"

#include "data/DM_Tutto.h"
#include "data/Errors.h"
#include "data/YieldHook.h"
#include "data/changes/ChangeList.h"
#include "data/values/FieldValue.h"
#include "run/RunReport.h"
#include "run/VatTableLookup.h"

#include <QByteArray>
#include <QCollator>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace sostavo
{

namespace
{

const QString Codice = QStringLiteral("Codice");
const QString Descrizione = QStringLiteral("Descrizione");
const QString CodiceIva = QStringLiteral("CodiceIva");
const QString Codice_Articolo = QStringLiteral("Codice_Articolo");
const QString Esenzioneiva = QStringLiteral("Esenzioneiva");
const QString IvaSpeseTrasporto = QStringLiteral("IvaSpeseTrasporto");
const QString IvaSpeseIncasso = QStringLiteral("IvaSpeseIncasso");
const QString CodiceIVABolli = QStringLiteral("CodiceIVABolli");
const QString CodiceIVASpesePostali = QStringLiteral("CodiceIVASpesePostali");

// The window answers every few thousand records.
constexpr unsigned YieldRecords = 4096;

bool isBlank(const FieldValue& value)
{
    return value.isNull() || (value.kind() == FieldValue::Kind::Text && value.asText().trimmed().isEmpty());
}

// Every distinct value met in a code field becomes a holder: the VAT table's codes it equals (a
// number can equal more than one spelling, "20" and "020"), or else the unknown code it names.
// The walks count per holder; the counts reach the codes once, at the end.
class Tally
{
  public:
    static constexpr int Blank = -1;

    explicit Tally(CodesInUse& result) : m_result(result)
    {
        m_codes.reserve(result.codes.size());
        for (const VatCodeUse& code : result.codes)
            m_codes.push_back(FieldValue::text(code.code));
    }

    // The holder of a value read from a code field; Blank for a blank one.
    int holderOf(const FieldValue& value)
    {
        if (isBlank(value))
            return Blank;
        Holder holder;
        for (std::size_t i = 0; i < m_codes.size(); ++i) {
            try {
                if (valuesEqual(value, m_codes[i]))
                    holder.codes.push_back(i);
            } catch (const ConversionError&) {
                // A number and a code that is no number: the field cannot hold that code.
            }
        }
        if (holder.codes.empty())
            holder.unknown = unknownNamed(value.toText());
        m_holders.push_back(std::move(holder));
        uses.emplace_back();
        return static_cast<int>(m_holders.size() - 1);
    }

    // Counts by holder, filled by the walks.
    std::vector<CodeUses> uses;

    void finish()
    {
        for (std::size_t h = 0; h < m_holders.size(); ++h) {
            const Holder& holder = m_holders[h];
            for (const std::size_t code : holder.codes)
                m_result.codes[code].uses += uses[h];
            if (holder.unknown >= 0)
                m_result.unknown[static_cast<std::size_t>(holder.unknown)].uses += uses[h];
        }
        std::erase_if(m_result.unknown, [](const UnknownCodeUse& code) { return !code.uses.any(); });
        QCollator collator{QLocale(QLocale::Italian, QLocale::Italy)};
        collator.setNumericMode(true);
        std::stable_sort(m_result.unknown.begin(), m_result.unknown.end(),
                         [&collator](const UnknownCodeUse& a, const UnknownCodeUse& b) {
                             const int order = collator.compare(a.code, b.code);
                             return order != 0 ? order < 0 : a.code < b.code;
                         });
    }

  private:
    struct Holder {
        std::vector<std::size_t> codes;
        int unknown = -1;
    };

    int unknownNamed(const QString& code)
    {
        const auto known = m_unknownByCode.constFind(code);
        if (known != m_unknownByCode.cend())
            return known.value();
        m_result.unknown.push_back({code, {}});
        const int index = static_cast<int>(m_result.unknown.size() - 1);
        m_unknownByCode.insert(code, index);
        return index;
    }

    CodesInUse& m_result;
    std::vector<FieldValue> m_codes;
    std::vector<Holder> m_holders;
    QHash<QString, int> m_unknownByCode;
};

// The holder of one code field in the current record of its table. The field's bytes stand for
// its value: bytes met before give the holder found then, without decoding. Equal bytes always
// read as the same value, so this answers exactly as reading every record would; different bytes
// with the same value only cost a second holder. A store that keeps no bytes is read record by
// record, each value compared with those met before.
class CodeField
{
  public:
    CodeField(TableStore& table, const QString& name, Tally& tally)
        : m_table(table), m_field(table.Field(name)), m_tally(tally)
    {
    }

    int holder()
    {
        const QByteArrayView bytes = m_table.FieldBytes(m_field);
        if (bytes.isEmpty())
            return holderByValue();
        if (m_hasLast && bytes == QByteArrayView(m_lastBytes))
            return m_last;
        // A key over the record's own bytes for the lookup; only a new one is copied.
        const auto known = m_byBytes.constFind(QByteArray::fromRawData(bytes.data(), bytes.size()));
        if (known != m_byBytes.cend()) {
            m_last = known.value();
        } else {
            m_last = m_tally.holderOf(m_table.ReadField(m_field));
            m_byBytes.insert(bytes.toByteArray(), m_last);
        }
        // Kept in the same buffer from record to record: no allocation once it has the field's size.
        m_lastBytes.resize(bytes.size());
        std::memcpy(m_lastBytes.data(), bytes.data(), static_cast<std::size_t>(bytes.size()));
        m_hasLast = true;
        return m_last;
    }

  private:
    int holderByValue()
    {
        FieldValue value = m_table.ReadField(m_field);
        for (const auto& [seen, holder] : m_byValue) {
            if (seen == value)
                return holder;
        }
        const int holder = m_tally.holderOf(value);
        m_byValue.emplace_back(std::move(value), holder);
        return holder;
    }

    TableStore& m_table;
    const FieldHandle m_field;
    Tally& m_tally;
    QHash<QByteArray, int> m_byBytes;
    QByteArray m_lastBytes;
    int m_last = Tally::Blank;
    bool m_hasLast = false;
    std::vector<std::pair<FieldValue, int>> m_byValue;
};

// Every record of an open table, in its walk order.
template <typename Visit> void walk(TableStore& table, Visit&& visit)
{
    YieldEvery turns(YieldRecords);
    table.First();
    const int n = table.RecordCount();
    for (int i = 0; i < n; ++i) {
        visit();
        table.Next();
        turns.step();
    }
}

std::vector<VatCodeUse> vatCodes(TableStore& codIVA)
{
    ensureOpenAndRefreshed(codIVA);
    const FieldHandle code = codIVA.Field(Codice);
    const FieldHandle description = codIVA.Field(Descrizione);
    const FieldHandle rate = codIVA.Field(RateField);
    std::vector<VatCodeUse> codes;
    walk(codIVA, [&] {
        const FieldValue value = codIVA.ReadField(code);
        if (isBlank(value))
            return;
        const FieldValue described = codIVA.ReadField(description);
        const FieldValue rated = codIVA.ReadField(rate);
        codes.push_back({value.toText(),
                         described.isNull() ? QString() : described.toText(),
                         rated.isNull() ? std::nullopt : std::optional<Currency>(rated.toCurrency()),
                         {}});
    });
    return codes;
}

// Counts the articles per code, and gives each article code the holder of its VAT code (the
// first record of a code that appears twice, as a search finds it).
QHash<QString, int> articleCodes(TableStore& articles, Tally& tally)
{
    ensureOpenAndRefreshed(articles);
    const FieldHandle code = articles.Field(Codice);
    CodeField vat(articles, CodiceIva, tally);
    QHash<QString, int> holders;
    holders.reserve(articles.RecordCount());
    walk(articles, [&] {
        const int holder = vat.holder();
        if (holder != Tally::Blank)
            ++tally.uses[static_cast<std::size_t>(holder)].articles;
        const FieldValue article = articles.ReadField(code);
        if (isBlank(article))
            return;
        const QString key = article.toText();
        if (!holders.contains(key))
            holders.insert(key, holder);
    });
    return holders;
}

// Counts the price-list rows under their articles' codes. The rows of one article follow one
// another in the walk: a row whose article code has the very bytes of the previous row's is
// neither decoded nor looked up again.
void priceListRows(TableStore& rows, const QHash<QString, int>& articles, Tally& tally, int& withoutArticle)
{
    ensureOpenAndRefreshed(rows);
    const FieldHandle articleCode = rows.Field(Codice_Articolo);
    QByteArray lastBytes;
    bool looked = false;
    bool found = false;
    int holder = Tally::Blank;
    walk(rows, [&] {
        const QByteArrayView bytes = rows.FieldBytes(articleCode);
        if (!looked || bytes.isEmpty() || bytes != QByteArrayView(lastBytes)) {
            const FieldValue article = rows.ReadField(articleCode);
            const auto known = isBlank(article) ? articles.cend() : articles.constFind(article.toText());
            found = known != articles.cend();
            holder = found ? known.value() : Tally::Blank;
            looked = true;
            lastBytes.resize(bytes.size());
            if (!bytes.isEmpty())
                std::memcpy(lastBytes.data(), bytes.data(), static_cast<std::size_t>(bytes.size()));
        }
        if (!found)
            ++withoutArticle;
        else if (holder != Tally::Blank)
            ++tally.uses[static_cast<std::size_t>(holder)].priceListRows;
    });
}

// Counts the records of table whose field holds each code.
void codeFields(TableStore& table, std::initializer_list<const QString*> names, int CodeUses::*place,
                Tally& tally)
{
    ensureOpenAndRefreshed(table);
    std::vector<CodeField> fields;
    fields.reserve(names.size());
    for (const QString* name : names)
        fields.emplace_back(table, *name, tally);
    walk(table, [&] {
        for (CodeField& field : fields) {
            const int holder = field.holder();
            if (holder != Tally::Blank)
                ++(tally.uses[static_cast<std::size_t>(holder)].*place);
        }
    });
}

} // namespace

CodeUses& CodeUses::operator+=(const CodeUses& other)
{
    articles += other.articles;
    priceListRows += other.priceListRows;
    customers += other.customers;
    settings += other.settings;
    return *this;
}

CodesInUse codesInUse(TDMTutto& dm)
{
    CodesInUse result;
    result.codes = vatCodes(*dm.CodIVA);
    Tally tally(result);
    const QHash<QString, int> articles = articleCodes(*dm.Mgart, tally);
    priceListRows(*dm.mglis, articles, tally, result.rowsWithoutArticle);
    codeFields(*dm.cgana, {&Esenzioneiva}, &CodeUses::customers, tally);
    codeFields(*dm.Dati_Fatturazione, {&IvaSpeseTrasporto, &IvaSpeseIncasso}, &CodeUses::settings, tally);
    codeFields(*dm.Bolli, {&CodiceIVABolli, &CodiceIVASpesePostali}, &CodeUses::settings, tally);
    tally.finish();
    return result;
}

QString rateText(const std::optional<Currency>& rate)
{
    return rate ? italianNumber(plainValueText(FieldValue::currency(*rate))) : QString();
}

} // namespace sostavo

/*
 * Looks VAT codes up by key and reads fields from the record found. descriptionOf and rateOf go
 * through findCode, which must succeed before a field is read, since after a miss the current
 * record may belong to another code. duplicateCodeRefusal walks the records instead of searching.
 */
#include "run/VatTableLookup.h"

#include <QSet>

namespace sostavo
{

const QString CodeField = QStringLiteral("Codice");
const QString RateField = QStringLiteral("Percentuale");

namespace
{

QString textOf(const FieldValue& value)
{
    // Null reads as empty text, so findCode can compare a key value without testing it first.
    return value.isNull() ? QString() : value.toText();
}

} // namespace

bool findCode(TableStore& codIVA, const QString& code)
{
    const FieldValue typed = FieldValue::text(code);
    if (textOf(codIVA.KeyValue(typed)) != code)
        return false;
    return codIVA.FindKey(typed);
}

QString storedCodeOf(TableStore& codIVA, const QString& code)
{
    return textOf(codIVA.KeyValue(FieldValue::text(code)));
}

QString descriptionOf(TableStore& codIVA, const QString& code)
{
    if (!findCode(codIVA, code))
        return QString();
    return textOf(codIVA.ReadField(QStringLiteral("Descrizione")));
}

Currency rateOf(TableStore& codIVA, const QString& code)
{
    if (!findCode(codIVA, code))
        return Currency{};
    const FieldValue rate = codIVA.ReadField(RateField);
    return rate.isNull() ? Currency{} : rate.toCurrency();
}

std::optional<QString> duplicateCodeRefusal(TableStore& codIVA)
{
    QSet<QString> seen;
    const FieldHandle code = codIVA.Field(CodeField);
    codIVA.First();
    const int count = codIVA.RecordCount();
    for (int i = 0; i < count; ++i, codIVA.Next()) {
        const FieldValue held = codIVA.ReadField(code);
        // Blank codes are passed over, so two records without a code are no duplicate.
        if (held.isNull())
            continue;
        const QString text = held.toText();
        // Tested before the insert, or each code would be found as its own duplicate.
        if (seen.contains(text))
            return QStringLiteral("Tabella \"%1\", campo \"%2\": il codice IVA \"%3\" è presente in più "
                                  "record. Correggere la tabella dei codici IVA prima di elaborare: "
                                  "nessuna tabella è stata modificata.")
                .arg(codIVA.TableName(), CodeField, text);
        seen.insert(text);
    }
    return std::nullopt;
}

} // namespace sostavo

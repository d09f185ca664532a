#include "run/RecordLoop.h"

#include "data/Errors.h"

#include <QStringList>
#include <exception>

namespace sostavo
{

namespace
{

// A key value as the user would recognise it: a text in quotes, a number or a date as the
// regional settings write it.
QString keyValueText(const FieldValue& value)
{
    if (value.isNull())
        return QStringLiteral("(vuoto)");
    if (value.kind() == FieldValue::Kind::Text)
        return u'"' + value.asText() + u'"';
    try {
        return value.toText();
    } catch (const Error&) {
        return FieldValue::kindName(value.kind());
    }
}

QString withPlace(const Error& error, const QString& place)
{
    return error.text() + u'\n' + place;
}

} // namespace

QString RecordPlace::describe() const
{
    QString text = QStringLiteral("Tabella \"%1\"").arg(m_table->TableName());
    const QStringList keyFields = m_table->IndexFieldNames().split(u';', Qt::SkipEmptyParts);
    if (!keyFields.isEmpty()) {
        QStringList keys;
        for (const QString& key : keyFields)
            keys << key + QStringLiteral(" = ") + keyValueText(m_table->ReadField(key));
        text += QStringLiteral(", record con ") + keys.join(QStringLiteral(", "));
    } else if (m_table == &m_walked) {
        text += QStringLiteral(", record n. %1").arg(m_position + 1);
    }
    if (m_field)
        text += QStringLiteral(", campo \"%1\"").arg(*m_field);
    return text + u'.';
}

void rethrowWithPlace(const RecordPlace& place)
{
    const std::exception_ptr error = std::current_exception();
    QString where;
    try {
        where = place.describe();
    } catch (...) {
        // Reading the key failed too: the error that stopped the run is the one to show.
        std::rethrow_exception(error);
    }
    try {
        std::rethrow_exception(error);
    } catch (const ConversionError& e) {
        throw ConversionError(withPlace(e, where));
    } catch (const ArithmeticError& e) {
        throw ArithmeticError(withPlace(e, where));
    } catch (const StoreError& e) {
        throw StoreError(withPlace(e, where));
    } catch (const Error& e) {
        throw Error(withPlace(e, where));
    }
}

void dropEdit(TableStore& table) noexcept
{
    try {
        if (table.IsEditing())
            table.Cancel();
    } catch (...) {
        // The error being propagated is the one the user must see; a second failure while
        // dropping the edit would only hide it.
    }
}

} // namespace sostavo

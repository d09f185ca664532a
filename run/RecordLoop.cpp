#include "run/RecordLoop.h"

#include "data/Errors.h"
#include "data/changes/ChangeList.h"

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

QString RecordNote::placeText() const
{
    QString text = QStringLiteral("Tabella \"%1\"").arg(table);
    if (!key.isEmpty())
        text += key.startsWith(QLatin1String("n. ")) ? QStringLiteral(", record ") + key
                                                     : QStringLiteral(", record con ") + key;
    if (!field.isEmpty())
        text += QStringLiteral(", campo \"%1\"").arg(field);
    return text + u'.';
}

RecordNote RecordPlace::note(const QString& error) const
{
    RecordNote note;
    note.table = m_table->TableName();
    const QStringList keyFields = m_table->IndexFieldNames().split(u';', Qt::SkipEmptyParts);
    if (!keyFields.isEmpty()) {
        QStringList keys;
        QStringList listKeys;
        for (const QString& key : keyFields) {
            const FieldValue value = m_table->ReadField(key);
            keys << key + QStringLiteral(" = ") + keyValueText(value);
            listKeys << key + u'=' + plainValueText(value);
        }
        note.key = keys.join(QStringLiteral(", "));
        note.listKey = listKeys.join(u';');
    } else if (m_table == &m_walked) {
        note.key = QStringLiteral("n. %1").arg(m_position + 1);
        note.listKey = note.key;
    }
    if (m_field)
        note.field = *m_field;
    note.error = error;
    return note;
}

bool isRecordException(const Error& error)
{
    return dynamic_cast<const ConversionError*>(&error) || dynamic_cast<const ArithmeticError*>(&error) ||
           dynamic_cast<const ValueError*>(&error);
}

void noteOrRethrow(const RecordPlace& place)
{
    try {
        throw;
    } catch (const Error& error) {
        if (!place.walk().exceptions || !place.isChanging() || !isRecordException(error))
            throw;
        place.walk().exceptions->push_back(place.note(error.text()));
    }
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
    } catch (const ValueError& e) {
        throw ValueError(withPlace(e, where));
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

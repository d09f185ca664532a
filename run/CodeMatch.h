#pragma once
// The test "this field of the current record equals the code" that every walk makes on every
// record, made once per record without decoding the field when the store allows it.
#include "data/paradox/Codec.h"
#include "data/store/TableStore.h"
#include "data/values/FieldValue.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace sostavo
{

// Equality of the field's value with the code taken as Text (valuesEqual), for the field of
// table. Where the field is a text field that holds the code exactly as bytes (TextMatchBytes),
// the bytes are compared, which gives the same answer; elsewhere the value is read and compared.
class CodeMatch
{
  public:
    CodeMatch(TableStore& table, const FieldHandle& field, const QString& code)
        : m_table(table), m_field(field), m_code(FieldValue::text(code)),
          m_bytes(table.TextMatchBytes(field, code))
    {
    }

    bool operator()() const
    {
        if (m_bytes) {
            const QByteArrayView held = m_table.FieldBytes(m_field);
            if (!held.isEmpty())
                return paradox::holdsTextBytes(held, *m_bytes);
        }
        return valuesEqual(m_table.ReadField(m_field), m_code);
    }

  private:
    TableStore& m_table;
    const FieldHandle& m_field;
    FieldValue m_code;
    std::optional<QByteArray> m_bytes;
};

} // namespace sostavo

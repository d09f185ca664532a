#pragma once
// A one-record table in memory whose fields store what a Paradox field would make of a write:
// a floating-point field keeps toFloat() of the value, a fixed-point (BCD) field keeps
// toCurrency() rounded to its decimals, halves away from zero. Blank (Null) is allowed in both.
// Every write is logged as written, so tests can check the intermediate steps.
#include "data/Errors.h"
#include "data/TableStore.h"

#include <QMap>
#include <QString>
#include <cstdlib>
#include <utility>
#include <vector>

namespace sostavo::testing
{

class FakeRecord : public TableStore
{
  public:
    struct Write {
        QString field;
        FieldValue value; // as passed to WriteField, before the field converted it
    };

    void addFloatField(const QString& name, FieldValue initial)
    {
        m_fields.insert(name, Field{false, 0, FieldValue()});
        m_fields[name].value = store(m_fields[name], initial);
    }
    void addBcdField(const QString& name, int decimals, FieldValue initial)
    {
        m_fields.insert(name, Field{true, decimals, FieldValue()});
        m_fields[name].value = store(m_fields[name], initial);
    }

    const std::vector<Write>& writes() const { return m_writes; }
    int postCount() const { return m_posts; }

    QString DatabaseName() const override { return QStringLiteral("Vusk"); }
    QString TableName() const override { return QStringLiteral("fake.DB"); }
    QString IndexFieldNames() const override { return QString(); }
    bool Active() const override { return true; }
    void SetActive(bool) override {}
    void Refresh() override {}
    int RecordCount() override { return 1; }
    void First() override {}
    void Next() override {}
    bool FindKey(const FieldValue&) override { return false; }

    FieldValue ReadField(const QString& name) override { return field(name).value; }
    void WriteField(const QString& name, const FieldValue& value) override
    {
        if (!m_editing)
            throw StoreError(QStringLiteral("fake.DB: scrittura fuori dalla modifica"));
        Field& f = field(name);
        m_writes.push_back(Write{name, value});
        f.value = store(f, value);
    }
    void Edit() override { m_editing = true; }
    void Post() override
    {
        ++m_posts;
        m_editing = false;
    }
    void Cancel() override { m_editing = false; }
    bool IsEditing() const override { return m_editing; }

  private:
    struct Field {
        bool bcd = false;
        int decimals = 0;
        FieldValue value;
    };

    Field& field(const QString& name)
    {
        auto it = m_fields.find(name);
        if (it == m_fields.end())
            throw StoreError(QStringLiteral("fake.DB: campo %1 inesistente").arg(name));
        return *it;
    }

    static FieldValue store(const Field& f, const FieldValue& value)
    {
        if (value.isNull())
            return value;
        if (!f.bcd)
            return FieldValue::floating(value.toFloat());
        std::int64_t unit = 1;
        for (int i = f.decimals; i < 4; ++i)
            unit *= 10;
        const std::int64_t count = value.toCurrency().count();
        std::int64_t kept = count / unit;
        const std::int64_t rest = count % unit;
        if (2 * std::llabs(rest) >= unit)
            kept += count < 0 ? -1 : 1;
        return FieldValue::currency(Currency::fromCount(kept * unit));
    }

    QMap<QString, Field> m_fields;
    std::vector<Write> m_writes;
    bool m_editing = true;
    int m_posts = 0;
};

} // namespace sostavo::testing

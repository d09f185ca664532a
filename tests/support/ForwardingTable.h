#pragma once
// A table handle that hands every call to the real one it wraps: the base of the test doubles that
// change one thing about a table (a refused Post, a log of the bracket) and leave the rest as it is.
#include "data/store/TableStore.h"

#include <memory>
#include <utility>

namespace sostavo::test
{

class ForwardingTable : public TableStore
{
  public:
    explicit ForwardingTable(std::unique_ptr<TableStore> inner) : m_inner(std::move(inner)) {}

    QString DatabaseName() const override { return m_inner->DatabaseName(); }
    QString TableName() const override { return m_inner->TableName(); }
    QString IndexFieldNames() const override { return m_inner->IndexFieldNames(); }
    bool Active() const override { return m_inner->Active(); }
    void SetActive(bool active) override { m_inner->SetActive(active); }
    void UsePasswords(std::shared_ptr<PasswordSource> passwords) override
    {
        m_inner->UsePasswords(std::move(passwords));
    }
    void Refresh() override { m_inner->Refresh(); }
    int RecordCount() override { return m_inner->RecordCount(); }
    void First() override { m_inner->First(); }
    void Next() override { m_inner->Next(); }
    bool FindKey(const FieldValue& value) override { return m_inner->FindKey(value); }
    FieldValue KeyValue(const FieldValue& value) override { return m_inner->KeyValue(value); }
    FieldValue ReadField(const QString& name) override { return m_inner->ReadField(name); }
    void WriteField(const QString& name, const FieldValue& value) override
    {
        m_inner->WriteField(name, value);
    }
    FieldValue StoredValue(const QString& name, const FieldValue& value) override
    {
        return m_inner->StoredValue(name, value);
    }
    void Edit() override { m_inner->Edit(); }
    void Post() override { m_inner->Post(); }
    void Cancel() override { m_inner->Cancel(); }
    bool IsEditing() const override { return m_inner->IsEditing(); }
    WriteBracket* writeBracket() override { return m_inner->writeBracket(); }

  protected:
    TableStore& inner() { return *m_inner; }

  private:
    std::unique_ptr<TableStore> m_inner;
};

} // namespace sostavo::test

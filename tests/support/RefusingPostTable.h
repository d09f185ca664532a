#pragma once
// A table handle whose n-th Post is refused, as a disk that fills up during a run refuses a
// write: a run stopped part way by something other than its records' values. Everything else goes
// to the real table.
#include "data/Errors.h"
#include "data/store/TableStore.h"

#include <memory>
#include <utility>

namespace sostavo::test
{

class RefusingPostTable final : public TableStore
{
  public:
    // The text of the refusal, before the line that says where.
    static QString refusalText() { return QStringLiteral("Scrittura rifiutata (prova)."); }

    RefusingPostTable(std::unique_ptr<TableStore> inner, int refusedPost)
        : m_inner(std::move(inner)), m_refusedPost(refusedPost)
    {
    }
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
    void Post() override
    {
        if (++m_posts == m_refusedPost)
            throw StoreError(refusalText());
        m_inner->Post();
    }
    void Cancel() override { m_inner->Cancel(); }
    bool IsEditing() const override { return m_inner->IsEditing(); }
    WriteBracket* writeBracket() override { return m_inner->writeBracket(); }

  private:
    std::unique_ptr<TableStore> m_inner;
    int m_refusedPost;
    int m_posts = 0;
};

} // namespace sostavo::test

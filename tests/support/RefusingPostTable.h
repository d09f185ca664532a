#pragma once
// A table handle whose n-th Post is refused, as a disk that fills up during a run refuses a
// write: a run stopped part way by something other than its records' values. Everything else goes
// to the real table.
#include "data/Errors.h"
#include "support/ForwardingTable.h"

#include <memory>
#include <utility>

namespace sostavo::test
{

class RefusingPostTable final : public ForwardingTable
{
  public:
    // The text of the refusal, before the line that says where.
    static QString refusalText() { return QStringLiteral("Scrittura rifiutata (prova)."); }

    RefusingPostTable(std::unique_ptr<TableStore> inner, int refusedPost)
        : ForwardingTable(std::move(inner)), m_refusedPost(refusedPost)
    {
    }
    void Post() override
    {
        if (++m_posts == m_refusedPost)
            throw StoreError(refusalText());
        ForwardingTable::Post();
    }

  private:
    int m_refusedPost;
    int m_posts = 0;
};

} // namespace sostavo::test

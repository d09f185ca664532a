#pragma once
// Which move of a run a record falls under: the test every section makes on every record, once
// per record, the same in every section.
#include "data/store/TableStore.h"
#include "run/CodeMatch.h"
#include "run/Move.h"

#include <QSet>
#include <QString>
#include <optional>
#include <span>
#include <vector>

namespace sostavo
{

class MoveMatcher
{
  public:
    // How a record follows a move.
    enum class Follows {
        OldCode,          // the field holds the move's old code (articles, customers, settings)
        OldOrNewCode,     // the field holds its old or its new code (a price-list row, by its article)
        OldCodeUnlimited, // as OldCode, for moves with no list only: fields whose codes are not goods
    };

    // Matches the field code of the current record of table against the moves' codes.
    MoveMatcher(std::span<const Move> moves, TableStore& table, const FieldHandle& code, Follows follows)
    {
        const bool unlimitedOnly = follows == Follows::OldCodeUnlimited;
        m_entries.reserve(moves.size());
        for (std::size_t i = 0; i < moves.size(); ++i) {
            const Move& move = moves[i];
            if (unlimitedOnly && move.limited())
                continue;
            Entry entry{i, CodeMatch(table, code, move.oldCode), std::nullopt, {}, move.limited()};
            if (follows == Follows::OldOrNewCode)
                entry.isNewCode.emplace(table, code, move.newCode);
            if (move.limited())
                entry.listed = QSet<QString>(move.articles->codes.begin(), move.articles->codes.end());
            m_entries.push_back(std::move(entry));
        }
    }

    bool empty() const { return m_entries.empty(); }

    // The index, among the moves, of the first move the current record falls under: its code is
    // the move's (old, or new where a row follows it) and, for a move limited to a list, its
    // article is listed. article() gives the record's article code; it is called at most once, and
    // only when a limited move's code matched.
    template <typename ArticleCode> std::optional<std::size_t> operator()(ArticleCode&& article) const
    {
        std::optional<QString> code;
        for (const Entry& entry : m_entries) {
            if (!entry.isOldCode() && !(entry.isNewCode && (*entry.isNewCode)()))
                continue;
            if (!entry.limited)
                return entry.move;
            if (!code)
                code = article();
            if (entry.listed.contains(*code))
                return entry.move;
        }
        return std::nullopt;
    }

    // For fields that no article stands behind (only unlimited moves are matched).
    std::optional<std::size_t> operator()() const
    {
        return (*this)([] { return QString(); });
    }

  private:
    struct Entry {
        std::size_t move;
        CodeMatch isOldCode;
        std::optional<CodeMatch> isNewCode;
        QSet<QString> listed;
        bool limited;
    };
    std::vector<Entry> m_entries;
};

} // namespace sostavo

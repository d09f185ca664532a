#pragma once
// One move of a run: a code to replace, the code that takes its place, and which articles it
// reaches: every article holding the old code, or only those of a list (the goods a law names).
#include <QString>
#include <QStringList>
#include <optional>

namespace sostavo
{

// The article codes a move is limited to, each once, in the order they were given, and where they
// came from: the list file's name, or the words of the picker.
struct ArticleList {
    QString source; // "a.csv"; "scelti a mano" for articles ticked in the window
    QStringList codes;
    bool operator==(const ArticleList&) const = default;
};

struct Move {
    QString oldCode;
    QString newCode;
    // None: every article holding the old code, with the customers, the invoicing data and the
    // stamp-duty table. A list: only the listed articles holding the old code and their price-list
    // rows; customers, invoicing data and stamp duties are never touched by it.
    std::optional<ArticleList> articles;

    bool limited() const { return articles.has_value(); }
    bool operator==(const Move&) const = default;
};

// A move with the descriptions the VAT table gives its codes (empty: the code is missing or
// unknown), as the window's code boxes show them, and its codes as the VAT table's code field
// would hold them, cut to the field's width ("E15" for "E151" in a field 3 wide; empty where no
// lookup made them: the typed codes then stand for them).
struct DescribedMove {
    Move move;
    QString oldDescription;
    QString newDescription;
    QString oldStored = {};
    QString newStored = {};
};

// The source of a list of articles ticked in the window's picker rather than read from a file.
inline const QString HandPickedSource = QStringLiteral("scelti a mano");

// A list in words: "elenco a.csv, 12 articoli"; ticked by hand, "3 articoli scelti a mano".
QString listText(const ArticleList& list);

// A move as the command line writes it and the refusals name it: "20:22".
QString pairText(const Move& move);
// A move as the history, the summaries and the window name it: "20 -> 22", and for a limited
// move "20 -> 22 (elenco a.csv, 12 articoli)" (listText between brackets). arrow is the text between the
// codes.
QString moveText(const Move& move, const QString& arrow = QStringLiteral(" -> "));

} // namespace sostavo

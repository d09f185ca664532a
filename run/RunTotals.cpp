/*
 * Sums up a run's journaled changes in one pass, per table and, when the run had several moves,
 * per move. runTotals takes each changed record from readRunChanges, counts it under its table as
 * a whole, and then under the one move it can be tied to or as unattributed. Prices are summed in
 * PriceTotal as an integer count, so the order of the additions cannot change a total. Price-list
 * rows find their move through the article records, which must therefore have been read before
 * them.
 */
#include "run/RunTotals.h"

#include "data/changes/ChangeList.h"
#include "data/journal/JournalChanges.h"
#include "data/values/Currency.h"
#include "run/RunOptions.h"
#include "run/RunRecord.h"
#include "run/RunReport.h"

#include <QHash>

#include <array>
#include <cmath>
#include <set>

namespace sostavo
{

namespace
{

const std::array<QString, 4> PriceFields{QStringLiteral("Prezzounitario"), QStringLiteral("Prezzoivato"),
                                         QStringLiteral("Prezzo_Listino"),
                                         QStringLiteral("Prezzo_Listino_Ivato")};
// Each name here stands in PriceFields too: a record that changes Prezzounitario and Prezzoivato
// adds two to prices but one to its table's grossPrices.
const std::array<QString, 2> GrossFields{QStringLiteral("Prezzoivato"),
                                         QStringLiteral("Prezzo_Listino_Ivato")};

bool isOneOf(const QString& field, const auto& fields)
{
    for (const QString& name : fields)
        if (field.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// add scales to this many decimals and text splits its digits there, so the Currency factor in add
// has to move with it.
constexpr int TotalDecimals = MaxDecimals;
static_assert(TotalDecimals == 10, "PriceTotal counts ten-thousand-millionths");

// The value of a key field as text, for matching an article's code with a price-list row's.
QString keyValue(const RecordChange& change, const QString& field)
{
    for (const auto& [name, value] : change.key)
        if (name.compare(field, Qt::CaseInsensitive) == 0)
            return value.isNull() ? QString() : value.toText();
    return {};
}

// A price blank on one side still counts in grossPrices but adds to only one of the two sums, so
// the sums may cover different numbers of prices.
void count(ChangedRecords& into, const RecordChange& change)
{
    ++into.records;
    for (const FieldChange& field : change.fields) {
        if (!isOneOf(field.field, GrossFields))
            continue;
        ++into.grossPrices;
        into.grossBefore.add(field.before);
        into.grossAfter.add(field.after);
    }
}

} // namespace

bool isPriceField(const QString& field)
{
    return isOneOf(field, PriceFields);
}

void PriceTotal::add(const FieldValue& price)
{
    if (price.isNull())
        return;
    if (price.kind() == FieldValue::Kind::Currency) {
        constexpr std::int64_t ToTotal = 1000000; // ten-thousandths to ten-thousand-millionths
        static_assert(Currency::Scale * ToTotal == 10000000000);
        // Widened before the multiplication, which could overflow 64 bits: 12.50 is 125000
        // ten-thousandths and becomes 125000000000.
        m_count += Wide(price.toCurrency().count()) * ToTotal;
        return;
    }
    // A floating-point price as the summary prints it: to the most decimals a run rounds to, so
    // that what arithmetic leaves in its last bits does not add up.
    const double value = price.kind() == FieldValue::Kind::Float ? price.asFloat() : price.toFloat();
    if (!std::isfinite(value))
        return;
    const QString plain = QString::number(value, 'f', TotalDecimals);
    // The fixed format prints all ten decimals, so skipping the point leaves a count in the
    // total's unit: 12.5 prints as 12.5000000000 and gives 125000000000, as the Currency branch
    // does.
    Wide count = 0;
    for (const QChar c : plain)
        if (c.isDigit())
            count = count * 10 + (c.unicode() - u'0');
    m_count += plain.startsWith(u'-') ? -count : count;
}

QString PriceTotal::text() const
{
    const bool negative = m_count < 0;
    Wide rest = negative ? -m_count : m_count;
    QString digits;
    do {
        digits.prepend(QChar(u'0' + static_cast<int>(rest % 10)));
        rest /= 10;
    } while (rest > 0);
    // Padded so that one digit stands before the decimals: a count of 5 becomes 00000000005, and
    // then 0.0000000005.
    if (digits.size() <= TotalDecimals)
        digits.prepend(QString(TotalDecimals + 1 - digits.size(), u'0'));
    QString fraction = digits.right(TotalDecimals);
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    QString plain = digits.left(digits.size() - TotalDecimals);
    if (!fraction.isEmpty())
        plain += u'.' + fraction;
    return italianNumber(negative && m_count != 0 ? u'-' + plain : plain, 2);
}

std::optional<RunTotals> runTotals(const RunReport& report,
                                   const std::function<bool(std::int64_t read)>& going)
{
    const RunRecord record = RunRecord::read(report.run);
    const std::vector<Move>& moves = record.moves;
    const bool several = moves.size() > 1;
    // A section missing from the record gives an empty name. Lower case matches the file names
    // compared below.
    const auto mainTable = [&](const char* section) {
        const auto table = record.mainTables.find(QString::fromLatin1(section));
        return table == record.mainTables.end() ? QString() : table->second.toLower();
    };
    const QString articles = mainTable("articles");
    const QString priceLists = mainTable("priceLists");
    // In a run of several moves, the move each changed article followed, by its code: the
    // article section runs first, so its records come before the price-list rows.
    QHash<QString, int> articleMoves;

    // The move whose old code a changed field held and whose new code it holds; -1 when none or
    // several.
    const auto moveOf = [&](const RecordChange& change) {
        // A set, because several fields may follow the same move: two fields under move 0 still
        // give 0, while one under move 0 and one under move 1 give -1.
        std::set<int> found;
        for (const FieldChange& field : change.fields) {
            if (field.before.kind() != FieldValue::Kind::Text || field.after.kind() != FieldValue::Kind::Text)
                continue;
            const QString before = field.before.toText();
            const QString after = field.after.toText();
            for (std::size_t i = 0; i < moves.size(); ++i)
                if (moves[i].oldCode == before && moves[i].newCode == after)
                    found.insert(static_cast<int>(i));
        }
        return found.size() == 1 ? *found.begin() : -1;
    };

    RunTotals totals;
    std::int64_t read = 0;
    // Thrown from inside the callback to leave readRunChanges early; errors of the reading itself
    // are not caught here and reach the caller.
    struct Stopped {
    };
    try {
        readRunChanges(
            report.run,
            [&](const RecordChange& change) {
                const QString file = change.table.toLower();
                TableChanges& table = totals.tables[file];
                // Counted whatever the move, so in a run of several moves this equals the moves
                // and the unattributed records together.
                count(table.all, change);
                for (const FieldChange& field : change.fields)
                    if (isPriceField(field.field))
                        ++totals.prices;
                if (several) {
                    if (table.perMove.empty())
                        table.perMove.resize(moves.size());
                    int move = -1;
                    if (file == priceLists && !priceLists.isEmpty()) {
                        // A row whose article was not stored gives -1 and is counted as
                        // unattributed.
                        move = articleMoves.value(keyValue(change, QStringLiteral("Codice_Articolo")), -1);
                    } else {
                        move = moveOf(change);
                        if (file == articles && move >= 0)
                            articleMoves.insert(keyValue(change, QStringLiteral("Codice")), move);
                    }
                    count(move < 0 ? table.unattributed : table.perMove[static_cast<std::size_t>(move)],
                          change);
                }
                // Asked once the record is counted, at 512, 1024 and so on, so a shorter run never
                // asks; a refusal drops the partial sums.
                if (++read % 512 == 0 && !going(read))
                    throw Stopped{};
            },
            report.folder, report.passwords);
    } catch (const Stopped&) {
        return std::nullopt;
    }
    return totals;
}

} // namespace sostavo

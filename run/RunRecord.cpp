/*
 * Carries a run's description between its options, the journal's JSON and the texts shown later.
 * On the way out, of condenses the options into a record and toJson writes it, leaving out what
 * did not apply. On the way back, fromJson accepts the present layout and the older ones, and read
 * adds the skipped records from the end details. The key names are spelled out separately in the
 * writing and the reading functions, so a key changed in one must be changed in the other, and
 * journals already kept still hold the old name.
 */
#include "run/RunRecord.h"

#include "run/RunOptions.h"
#include "run/SectionTable.h"

#include <QJsonArray>

namespace sostavo
{

namespace
{

QJsonObject moveToJson(const Move& move)
{
    // The "articles" key is what tells a limited move from an unlimited one, so it is written even
    // when the list holds no code.
    QJsonObject object{{QStringLiteral("oldCode"), move.oldCode}, {QStringLiteral("newCode"), move.newCode}};
    if (move.articles)
        object.insert(QStringLiteral("articles"),
                      QJsonObject{{QStringLiteral("source"), move.articles->source},
                                  {QStringLiteral("codes"), move.articles->codes.join(u'\n')}});
    return object;
}

Move moveFromJson(const QJsonObject& object)
{
    Move move{object.value(QStringLiteral("oldCode")).toString(),
              object.value(QStringLiteral("newCode")).toString(), std::nullopt};
    if (const QJsonValue articles = object.value(QStringLiteral("articles")); articles.isObject()) {
        ArticleList list;
        list.source = articles[QStringLiteral("source")].toString();
        const QString codes = articles[QStringLiteral("codes")].toString();
        // Splitting an empty text would give a list of one empty code, not an empty list.
        if (!codes.isEmpty())
            list.codes = codes.split(u'\n');
        move.articles = std::move(list);
    }
    return move;
}

} // namespace

RunRecord RunRecord::of(const RunOptions& options)
{
    RunRecord record;
    record.moves = options.moves;
    // Each section names the option that switches it on through a member pointer, so the keys come
    // out in the order of RunSections.
    for (const SectionInfo& section : RunSections)
        if (options.*section.ticked)
            record.sections.push_back(section.keyText());
    // A recomputation counts only if its section runs too: with the price option ticked but the
    // articles left out, grossArticles is false.
    record.grossArticles = options.articles && options.recomputeArticlePrices;
    record.grossLists = options.priceLists && options.recomputeListPrices;
    // Without any recomputation the mode, decimals and skip choice keep their defaults, whatever
    // the controls held.
    if (record.recomputes()) {
        if (options.mode)
            record.mode = priceModeName(*options.mode);
        record.decimals = options.decimals;
        record.skipBlankGross = options.skipsBlankGross();
    }
    return record;
}

QJsonObject RunRecord::toJson() const
{
    QJsonArray moveArray;
    for (const Move& move : moves)
        moveArray.append(moveToJson(move));
    QJsonArray sectionArray;
    for (const QString& section : sections)
        sectionArray.append(section);
    QJsonObject details{{QStringLiteral("moves"), moveArray}, {QStringLiteral("sections"), sectionArray}};
    if (recomputes()) {
        details.insert(QStringLiteral("grossArticles"), grossArticles);
        details.insert(QStringLiteral("grossLists"), grossLists);
        if (!mode.isEmpty())
            details.insert(QStringLiteral("mode"), mode);
        details.insert(QStringLiteral("decimals"), decimals);
        if (skipBlankGross)
            details.insert(QStringLiteral("skipBlankGross"), true);
    }
    // Written even when empty, unlike the price keys above.
    QJsonObject tables;
    for (const auto& [section, table] : mainTables)
        tables.insert(section, table);
    details.insert(QStringLiteral("mainTables"), tables);
    return details;
}

RunRecord RunRecord::fromJson(const QJsonObject& details)
{
    RunRecord record;
    // The newest layout is tried first. "pairs" must come before the top-level codes, because a
    // journal with pairs repeats its first one there and would otherwise read as a single move.
    // When neither array has an element, one move is still made from the top level, with empty
    // codes if those are missing as well.
    if (const QJsonArray moves = details.value(QStringLiteral("moves")).toArray(); !moves.isEmpty()) {
        for (const QJsonValue& move : moves)
            record.moves.push_back(moveFromJson(move.toObject()));
    } else if (const QJsonArray pairs = details.value(QStringLiteral("pairs")).toArray(); !pairs.isEmpty()) {
        for (const QJsonValue& pair : pairs)
            record.moves.push_back(moveFromJson(pair.toObject()));
    } else {
        record.moves.push_back(moveFromJson(details));
    }
    for (const QJsonValue& section : details.value(QStringLiteral("sections")).toArray())
        record.sections.push_back(section.toString());
    // A missing key, or one of another JSON type, reads as false, zero or empty, which matches
    // what toJson leaves out.
    record.grossArticles = details.value(QStringLiteral("grossArticles")).toBool();
    record.grossLists = details.value(QStringLiteral("grossLists")).toBool();
    record.mode = details.value(QStringLiteral("mode")).toString();
    record.decimals = details.value(QStringLiteral("decimals")).toInt();
    record.skipBlankGross = details.value(QStringLiteral("skipBlankGross")).toBool();
    const QJsonObject tables = details.value(QStringLiteral("mainTables")).toObject();
    for (auto it = tables.begin(); it != tables.end(); ++it)
        record.mainTables[it.key()] = it.value().toString();
    return record;
}

QString RunRecord::movesText() const
{
    QStringList texts;
    for (const Move& move : moves)
        texts << moveText(move);
    return texts.join(QStringLiteral(", "));
}

RunRecord RunRecord::read(const JournalSummary& run)
{
    RunRecord record = fromJson(run.details);
    // A run whose end details hold no such array gives an empty list here.
    for (const QJsonValue& left : run.endDetails.value(QStringLiteral("skipped")).toArray())
        record.skipped.push_back({left[QStringLiteral("table")].toString(),
                                  left[QStringLiteral("key")].toString(),
                                  left[QStringLiteral("field")].toString()});
    return record;
}

QJsonArray RunRecord::skippedJson(const std::vector<SkippedRecord>& skipped)
{
    // The array keeps the order given, and an empty list gives an empty array; leaving the key out
    // is up to the caller.
    QJsonArray array;
    for (const SkippedRecord& left : skipped)
        array.append(QJsonObject{{QStringLiteral("table"), left.table},
                                 {QStringLiteral("key"), left.key},
                                 {QStringLiteral("field"), left.field}});
    return array;
}

} // namespace sostavo

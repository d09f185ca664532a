/*
 * Collects the articles that hold one VAT code in a single walk, with their prices and, where the
 * table has a text description, that as well. Whether descriptions are given is settled for the
 * whole list, not article by article.
 */
#include "run/ArticlesOfCode.h"

#include "data/DM_Tutto.h"
#include "data/Errors.h"
#include "run/CodeMatch.h"

namespace sostavo
{

namespace
{

QString textOf(const FieldValue& value)
{
    return value.isNull() ? QString() : value.toText();
}

} // namespace

ArticlesOfCode articlesOfCode(TableStore& mgart, const QString& vatCode)
{
    // Comes before the handles and the walk, which need the table open.
    ensureOpenAndRefreshed(mgart);
    const FieldHandle code = mgart.Field(QStringLiteral("Codice"));
    const FieldHandle vat = mgart.Field(QStringLiteral("CodiceIva"));
    const FieldHandle net = mgart.Field(QStringLiteral("Prezzounitario"));
    const FieldHandle gross = mgart.Field(QStringLiteral("Prezzoivato"));
    const FieldHandle description = mgart.Field(QStringLiteral("Descrizione"));
    // Keeps a reference to vat, which must live as long as the test.
    const CodeMatch holdsCode(mgart, vat, vatCode);

    ArticlesOfCode result;
    mgart.First();
    const int count = mgart.RecordCount();
    // The description is only shown, never needed: a table without the field, or with a field of
    // that name that holds something other than text, is listed without it.
    if (count > 0) {
        // Tries the first record only; an empty table leaves described false.
        try {
            const FieldValue first = mgart.ReadField(description);
            result.described = first.isNull() || first.kind() == FieldValue::Kind::Text;
        } catch (const StoreError&) {
            result.described = false;
        }
    }
    for (int i = 0; i < count; ++i, mgart.Next()) {
        if (!holdsCode())
            continue;
        ArticleOfCode article{textOf(mgart.ReadField(code)), QString(), mgart.ReadField(net),
                              mgart.ReadField(gross)};
        if (result.described) {
            const FieldValue text = mgart.ReadField(description);
            if (text.kind() == FieldValue::Kind::Text)
                article.description = text.asText();
            else if (!text.isNull())
                result.described = false;
        }
        result.articles.push_back(std::move(article));
    }
    // Clears the descriptions copied before that happened, so the list never shows them for some
    // articles only.
    if (!result.described)
        for (ArticleOfCode& article : result.articles)
            article.description.clear();
    return result;
}

} // namespace sostavo

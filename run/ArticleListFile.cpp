#include "run/ArticleListFile.h"

#include "data/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace sostavo
{

ArticleList parseArticleList(QByteArrayView bytes, const QString& source)
{
    ArticleList list{source, {}};
    QSet<QString> seen;
    for (const QString& line : QString::fromUtf8(bytes).split(u'\n')) {
        const QString code = line.trimmed();
        if (code.isEmpty() || seen.contains(code))
            continue;
        seen.insert(code);
        list.codes << code;
    }
    if (list.codes.isEmpty())
        throw StoreError(
            QStringLiteral("L'elenco di articoli \"%1\" non contiene nessun codice").arg(source));
    return list;
}

ArticleList readArticleListFile(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw StoreError(
            QStringLiteral("Impossibile leggere l'elenco di articoli \"%1\" (%2)")
                .arg(QDir::toNativeSeparators(path),
                     QFileInfo::exists(path) ? file.errorString() : QStringLiteral("il file non esiste")));
    return parseArticleList(file.readAll(), name);
}

} // namespace sostavo

#pragma once
// The list files a move can be limited to: the article codes of the goods a law names, one
// article per line, as a spreadsheet or a text editor saves them.
#include "run/Move.h"

#include <QByteArrayView>
#include <QString>

namespace sostavo
{

// The codes the bytes of a list file hold, each once, in the order of the file; source names the
// list (the file's name) in the result and in the refusals. Throws StoreError, naming source, when
// the bytes hold no list of codes.
ArticleList parseArticleList(QByteArrayView bytes, const QString& source);

// The list in the file at path, named by the file's name. Throws StoreError with an Italian text
// naming the file when it cannot be read or holds no list of codes.
ArticleList readArticleListFile(const QString& path);

} // namespace sostavo

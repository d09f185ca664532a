#include "data/platform/ShellQuoting.h"

namespace sostavo
{

QString shellQuoted(const QString& path)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : path) {
        if (c == u'"' || c == u'\\' || c == u'$' || c == u'`')
            quoted += u'\\';
        quoted += c;
    }
    return quoted + u'"';
}

} // namespace sostavo

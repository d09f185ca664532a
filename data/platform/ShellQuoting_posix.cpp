#include "data/platform/ShellQuoting.h"

namespace sostavo
{

QString shellQuoted(const QString& path)
{
    // Single quotes: a POSIX shell takes everything inside them as it is ($, `, \, ! included); a
    // single quote itself ends the quoting, is given escaped, and the quoting starts again.
    QString quoted = path;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace sostavo

/*
 * Puts a path between double quotes, so that spaces do not split it.
 */
#include "data/platform/ShellQuoting.h"

namespace sostavo
{

QString shellQuoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

} // namespace sostavo

// The errno values worded: the Italian text of the table, else the C library's own text in the
// current language.
#include "data/platform/SystemErrorTable.h"
#include "data/platform/SystemErrors.h"

#include <cstring>
#include <system_error>

namespace sostavo
{

QString systemErrorMessage(int error)
{
    if (const char* italian = italianSystemErrorText(error))
        return QString::fromUtf8(italian);
    return QString::fromLocal8Bit(std::strerror(error));
}

QString errorCodeMessage(const std::error_code& error)
{
    return systemErrorMessage(error.value());
}

} // namespace sostavo

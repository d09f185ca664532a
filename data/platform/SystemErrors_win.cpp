// The GetLastError() codes worded: the Italian text of the table, else the system's own.
#include "data/platform/SystemErrorTable.h"
#include "data/platform/SystemErrors.h"

#include <system_error>

namespace sostavo
{

QString systemErrorMessage(int error)
{
    return QString::fromUtf8(systemErrorText(error));
}

QString errorCodeMessage(const std::error_code& error)
{
    // The C++ library's codes of std::filesystem are not all the system's: its own text.
    return QString::fromStdString(error.message());
}

} // namespace sostavo

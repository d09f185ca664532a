/*
 * Looks an error code up in the Italian table first and falls back to the system's wording; a
 * file's error text is turned back into a code to take the same route.
 */
#include "data/SystemErrors.h"

#include "data/SystemErrorTable.h"
#include "data/platform/TableFamilyLock.h"

#include <QFileDevice>

#include <cstring>

namespace sostavo
{

QString systemErrorMessage(int error)
{
    if (const char* italian = italianSystemErrorText(error))
        return QString::fromUtf8(italian);
#ifdef Q_OS_WIN
    return QString::fromUtf8(systemErrorText(error));
#else
    return QString::fromLocal8Bit(std::strerror(error));
#endif
}

QString fileErrorMessage(const QFileDevice& file)
{
    const QString text = file.errorString();
    // Zero means no code matches the text, so it is returned unchanged.
    if (const int error = systemErrorOfText(text.toLocal8Bit().toStdString()))
        return systemErrorMessage(error);
    return text;
}

} // namespace sostavo

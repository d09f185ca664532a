/*
 * Finds the error code behind a file's error text, to word it in Italian where the table knows it.
 */
#include "data/platform/SystemErrors.h"

#include "data/platform/SystemErrorTable.h"

#include <QFileDevice>

namespace sostavo
{

QString fileErrorMessage(const QFileDevice& file)
{
    const QString text = file.errorString();
    // Local 8-bit is the encoding strerror's texts are in, so the bytes can be compared.
    if (const int error = systemErrorOfText(text.toLocal8Bit().toStdString()))
        return systemErrorMessage(error);
    return text;
}

} // namespace sostavo

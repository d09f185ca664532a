#pragma once
// Plain ASCII reads and writes the same in every code page a table may use: the text codecs take
// it on a fast path that never reaches the system's conversions.
#include <QString>

namespace sostavo::paradox
{

inline bool isAscii(const char* data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return false;
    return true;
}

inline bool isAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace sostavo::paradox

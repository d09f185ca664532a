#pragma once
// Which character set a table's text is stored in.
#include "data/paradox/Codec.h"

#include <QByteArray>

namespace sostavo::paradox
{

// The iconv name of the table's code page ("CP437", "CP1252", ...), chosen from its language
// driver and dosCodePage; empty when this system cannot convert it (SystemTextCodec.h).
QByteArray codePageFor(const TableHeader& header);

} // namespace sostavo::paradox

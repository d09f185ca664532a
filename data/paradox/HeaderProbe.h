#pragma once
// Whether bytes are the start of a Paradox file of the table's family that carries the table's
// header (a .DB table, its primary index .PX, a secondary index .Xnn, .Ynn, .XGn, .YGn), without
// judging whether the program could use it: enough to tell such a file from text written by
// people or by this program. The fixed part of the header begins with small binary numbers (a file
// type from 0 to 8, a block size code) that no text holds.
#include <QByteArrayView>
#include <cstdint>

namespace sostavo::paradox
{

// fileStart: the first bytes of the file (0x58 are enough); fileSize: the whole file's size.
bool hasParadoxHeader(QByteArrayView fileStart, std::int64_t fileSize);

// How many bytes hasParadoxHeader looks at.
constexpr int ParadoxHeaderProbe = 0x58;

} // namespace sostavo::paradox

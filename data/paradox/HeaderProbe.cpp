/*
 * Recognises a Paradox header by range checks on its fixed part alone; when the bytes end before
 * that part does, the answer is false.
 */
#include "data/paradox/HeaderProbe.h"

#include "data/paradox/RawHeader.h"

namespace sostavo::paradox
{

bool hasParadoxHeader(QByteArrayView fileStart, std::int64_t fileSize)
{
    const RawHeader header = readRawHeader(fileStart, fileSize);
    if (!header.reached(HeaderPart::FixedPart))
        return false;
    const int kb = header.blockSizeKb;
    const bool blockSize = kb == 1 || kb == 2 || kb == 3 || kb == 4 || kb == 8 || kb == 16 || kb == 32;
    // A headerSize above fileSize fails, so a table cut off inside its header is refused.
    return header.fileVersion >= 0x03 && header.fileVersion <= 0x0C && header.fileType <= 8 && blockSize &&
           header.recordSize >= 1 && header.numFields >= 1 && header.headerSize >= ParadoxHeaderProbe &&
           header.headerSize <= fileSize;
}

} // namespace sostavo::paradox

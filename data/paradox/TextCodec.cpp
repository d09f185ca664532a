// The codec of a table: the code page its header names, converted by the system
// (platform/TextCodec_posix.cpp, platform/TextCodec_win.cpp), one codec per page.
#include "data/paradox/Codec.h"

#include "data/Errors.h"
#include "data/paradox/CodePages.h"
#include "data/platform/SystemTextCodec.h"

#include <map>
#include <mutex>

namespace sostavo::paradox
{

std::shared_ptr<const TextCodec> TextCodec::forHeader(const TableHeader& header)
{
    const QByteArray page = codePageFor(header);
    if (page.isEmpty())
        throw StoreError(
            QStringLiteral("La codifica dei caratteri della tabella (driver \"%1\", code page %2) non è "
                           "disponibile su questo sistema.")
                .arg(header.sortOrderName)
                .arg(header.dosCodePage));
    // One codec per page for the whole program: they are immutable from outside and guard their state.
    static std::mutex cacheMutex;
    static std::map<QByteArray, std::shared_ptr<const TextCodec>> cache;
    std::lock_guard lock(cacheMutex);
    auto& codec = cache[page];
    if (!codec)
        codec = systemTextCodec(page);
    return codec;
}

} // namespace sostavo::paradox

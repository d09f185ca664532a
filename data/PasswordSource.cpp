#include "data/PasswordSource.h"

#include "data/paradox/Codec.h"
#include "data/paradox/Crypt.h"

namespace sostavo
{

namespace
{

std::uint32_t wordOf(const QString& password, const paradox::TextCodec& codec)
{
    QByteArray bytes;
    const bool encoded = codec.encode(password, bytes);
    const std::uint32_t word = encoded ? paradox::passwordWord(bytes) : 0;
    bytes.fill('\0');
    return word;
}

} // namespace

std::optional<std::uint32_t> givenPasswordWord(PasswordSource* passwords, const QString& tableName,
                                               const paradox::TableHeader& header,
                                               const paradox::TextCodec& codec)
{
    if (!passwords)
        return std::nullopt;
    const std::uint32_t headerWord = header.passwordWord;
    const std::optional<QString> given =
        passwords->choosePassword(tableName, [&codec, headerWord](const QString& password) {
            return headerWord != 0 && wordOf(password, codec) == headerWord;
        });
    if (!given)
        return std::nullopt;
    return wordOf(*given, codec);
}

} // namespace sostavo

// The bytes of a text as an A field holds it, for comparisons made without reading the field.
#include "data/paradox/Codec.h"

#include <array>

namespace sostavo::paradox
{

std::optional<QByteArray> exactTextBytes(const FieldDef& field, const QString& text, const TextCodec& codec)
{
    if (field.type != FieldType::Alpha || text.isEmpty() || text.size() > field.width ||
        text.contains(QChar(0)))
        return std::nullopt;
    QByteArray bytes;
    if (!codec.encode(text, bytes) || bytes.size() != text.size() || bytes.contains('\0') ||
        codec.decode(bytes) != text)
        return std::nullopt;

    // A field reads its bytes up to the first NUL, one character per byte. The field's text equals
    // text exactly when those bytes are text's own, provided each of text's bytes is the only byte
    // of the code page that reads as its character.
    std::array<QString, 256> single;
    for (int b = 1; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        single[static_cast<std::size_t>(b)] = codec.decode(QByteArrayView(&byte, 1));
    }
    for (const char c : bytes) {
        const auto own = static_cast<unsigned char>(c);
        for (int b = 1; b < 256; ++b) {
            if (b != own && single[static_cast<std::size_t>(b)] == single[own])
                return std::nullopt;
        }
    }
    return bytes;
}

} // namespace sostavo::paradox

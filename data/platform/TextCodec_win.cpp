// The Windows branch of the text conversions (see SystemTextCodec.h): the system's own code pages
// through MultiByteToWideChar and WideCharToMultiByte, taken so that a table reads and writes as
// it does with glibc's iconv on Linux:
// - a single-byte page is read once, byte by byte, into a table of 256 characters, and encoded by
//   that table turned round, so a character the page lacks is refused, never approximated;
// - a byte Windows maps to a C1 control or to a private-use character is one the page leaves
//   undefined (0x81 in cp1252): it reads as U+FFFD, which no page encodes;
// - a double-byte page (cp936) goes through the calls whole, with no best-fit replacement;
// - HP Roman-8, which Windows lacks, is a table of its own;
// - where Windows defines a byte glibc does not (cp1255's 0xCA), the byte is left undefined.
#include "data/Errors.h"
#include "data/paradox/AsciiText.h"
#include "data/platform/SystemTextCodec.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <QHash>

#include <array>
#include <optional>

namespace sostavo::paradox
{

namespace
{

constexpr char16_t Undefined = 0xFFFD;

// HP Roman-8, bytes 0x80..0xFF (0 where the page has no character), as glibc's HP-ROMAN8.
constexpr std::array<char16_t, 128> Roman8 = {
    0x0080, 0x0081, 0x0082, 0x0083, 0x0084, 0x0085, 0x0086, 0x0087, 0x0088, 0x0089, 0x008A, 0x008B, 0x008C,
    0x008D, 0x008E, 0x008F, 0x0090, 0x0091, 0x0092, 0x0093, 0x0094, 0x0095, 0x0096, 0x0097, 0x0098, 0x0099,
    0x009A, 0x009B, 0x009C, 0x009D, 0x009E, 0x009F, 0x00A0, 0x00C0, 0x00C2, 0x00C8, 0x00CA, 0x00CB, 0x00CE,
    0x00CF, 0x00B4, 0x02CB, 0x02C6, 0x00A8, 0x02DC, 0x00D9, 0x00DB, 0x20A4, 0x00AF, 0x00DD, 0x00FD, 0x00B0,
    0x00C7, 0x00E7, 0x00D1, 0x00F1, 0x00A1, 0x00BF, 0x00A4, 0x00A3, 0x00A5, 0x00A7, 0x0192, 0x00A2, 0x00E2,
    0x00EA, 0x00F4, 0x00FB, 0x00E1, 0x00E9, 0x00F3, 0x00FA, 0x00E0, 0x00E8, 0x00F2, 0x00F9, 0x00E4, 0x00EB,
    0x00F6, 0x00FC, 0x00C5, 0x00EE, 0x00D8, 0x00C6, 0x00E5, 0x00ED, 0x00F8, 0x00E6, 0x00C4, 0x00EC, 0x00D6,
    0x00DC, 0x00C9, 0x00EF, 0x00DF, 0x00D4, 0x00C1, 0x00C3, 0x00E3, 0x00D0, 0x00F0, 0x00CD, 0x00CC, 0x00D3,
    0x00D2, 0x00D5, 0x00F5, 0x0160, 0x0161, 0x00DA, 0x0178, 0x00FF, 0x00DE, 0x00FE, 0x00B7, 0x00B5, 0x00B6,
    0x00BE, 0x2014, 0x00BC, 0x00BD, 0x00AA, 0x00BA, 0x00AB, 0x25A0, 0x00BB, 0x00B1, 0x0000,
};

// A lone surrogate is no character.
bool hasLoneSurrogate(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

// "CP1252" -> 1252; nullopt for any other name.
std::optional<UINT> windowsPageNumber(const QByteArray& page)
{
    if (!page.startsWith("CP"))
        return std::nullopt;
    bool ok = false;
    const uint number = page.mid(2).toUInt(&ok);
    if (!ok || number == 0 || number == CP_UTF7 || number == CP_UTF8)
        return std::nullopt;
    return static_cast<UINT>(number);
}

// What Windows makes of one byte of a single-byte page.
char16_t windowsCharacter(UINT page, unsigned char byte)
{
    const char in = static_cast<char>(byte);
    wchar_t out = 0;
    if (::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, &in, 1, &out, 1) != 1)
        return Undefined;
    const auto c = static_cast<char16_t>(out);
    if (byte >= 0x80 && ((c >= 0x80 && c <= 0x9F) || (c >= 0xE000 && c <= 0xF8FF)))
        return Undefined;
    return c;
}

class SingleByteTextCodec final : public TextCodec
{
  public:
    SingleByteTextCodec(QByteArray name, const std::array<char16_t, 256>& characters)
        : m_name(std::move(name)), m_characters(characters)
    {
        for (int byte = 0xFF; byte >= 0; --byte) // the lowest byte wins where two read the same
            if (m_characters[static_cast<std::size_t>(byte)] != Undefined)
                m_bytes.insert(m_characters[static_cast<std::size_t>(byte)], static_cast<char>(byte));
    }

    QString name() const override { return QString::fromLatin1(m_name); }

    QString decode(QByteArrayView bytes) const override
    {
        if (isAscii(bytes.data(), bytes.size()))
            return QString::fromLatin1(bytes.data(), bytes.size());
        QString text(bytes.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            text[i] = QChar(m_characters[static_cast<unsigned char>(bytes[i])]);
        return text;
    }

    bool encode(const QString& text, QByteArray& out) const override
    {
        out.clear();
        if (isAscii(text)) {
            out = text.toLatin1();
            return true;
        }
        out.reserve(text.size());
        for (const QChar c : text) {
            const auto found = m_bytes.constFind(static_cast<char16_t>(c.unicode()));
            if (found == m_bytes.constEnd()) {
                out.clear();
                return false;
            }
            out.append(*found);
        }
        return true;
    }

  private:
    QByteArray m_name;
    std::array<char16_t, 256> m_characters;
    QHash<char16_t, char> m_bytes;
};

class DoubleByteTextCodec final : public TextCodec
{
  public:
    DoubleByteTextCodec(QByteArray name, UINT page) : m_name(std::move(name)), m_page(page) {}

    QString name() const override { return QString::fromLatin1(m_name); }

    QString decode(QByteArrayView bytes) const override
    {
        if (isAscii(bytes.data(), bytes.size()))
            return QString::fromLatin1(bytes.data(), bytes.size());
        if (const std::optional<QString> whole = convert(bytes))
            return *whole;
        // Character by character: a byte that starts no character of the page reads as U+FFFD,
        // and the next one is tried again.
        QString text;
        for (qsizetype i = 0; i < bytes.size();) {
            const bool lead = ::IsDBCSLeadByteEx(m_page, static_cast<BYTE>(bytes[i]));
            const qsizetype length = lead && i + 1 < bytes.size() ? 2 : 1;
            if (const std::optional<QString> one = convert(bytes.sliced(i, length));
                one && !(lead && length == 1)) {
                text += *one;
                i += length;
            } else {
                text += QChar(Undefined);
                ++i;
            }
        }
        return text;
    }

    bool encode(const QString& text, QByteArray& out) const override
    {
        out.clear();
        if (isAscii(text)) {
            out = text.toLatin1();
            return true;
        }
        if (hasLoneSurrogate(text) || text.contains(QChar(Undefined)))
            return false;
        const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
        const int length = static_cast<int>(text.size());
        BOOL replaced = FALSE;
        const int size =
            ::WideCharToMultiByte(m_page, WC_NO_BEST_FIT_CHARS, wide, length, nullptr, 0, nullptr, &replaced);
        if (size <= 0 || replaced)
            return false;
        out.resize(size);
        replaced = FALSE;
        if (::WideCharToMultiByte(m_page, WC_NO_BEST_FIT_CHARS, wide, length, out.data(), size, nullptr,
                                  &replaced) != size ||
            replaced) {
            out.clear();
            return false;
        }
        return true;
    }

  private:
    std::optional<QString> convert(QByteArrayView bytes) const
    {
        const int length = static_cast<int>(bytes.size());
        const int size =
            ::MultiByteToWideChar(m_page, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
        if (size <= 0)
            return std::nullopt;
        QString text(size, Qt::Uninitialized);
        if (::MultiByteToWideChar(m_page, MB_ERR_INVALID_CHARS, bytes.data(), length,
                                  reinterpret_cast<wchar_t*>(text.data()), size) != size)
            return std::nullopt;
        return text;
    }

    QByteArray m_name;
    UINT m_page;
};

} // namespace

bool systemKnowsPage(const QByteArray& page)
{
    if (page == "HP-ROMAN8")
        return true;
    const std::optional<UINT> number = windowsPageNumber(page);
    return number && ::IsValidCodePage(*number);
}

std::shared_ptr<const TextCodec> systemTextCodec(const QByteArray& page)
{
    std::array<char16_t, 256> characters{};
    for (int byte = 0; byte < 0x80; ++byte)
        characters[static_cast<std::size_t>(byte)] = static_cast<char16_t>(byte);
    if (page == "HP-ROMAN8") {
        for (std::size_t i = 0; i < Roman8.size(); ++i)
            characters[0x80 + i] = Roman8[i] != 0 ? Roman8[i] : Undefined;
        return std::make_shared<SingleByteTextCodec>(page, characters);
    }
    const std::optional<UINT> number = windowsPageNumber(page);
    CPINFO information;
    if (!number || !::GetCPInfo(*number, &information))
        throw StoreError(QStringLiteral("La codifica dei caratteri %1 non è disponibile su questo sistema.")
                             .arg(QString::fromLatin1(page)));
    if (information.MaxCharSize > 1)
        return std::make_shared<DoubleByteTextCodec>(page, *number);
    for (int byte = 0x80; byte < 0x100; ++byte)
        characters[static_cast<std::size_t>(byte)] =
            windowsCharacter(*number, static_cast<unsigned char>(byte));
    // Windows gives cp1255's 0xCA a Hebrew point (U+05BA) that glibc leaves undefined: it reads
    // as undefined here too, so that a table reads and writes the same on both systems.
    if (*number == 1255)
        characters[0xCA] = Undefined;
    return std::make_shared<SingleByteTextCodec>(page, characters);
}

} // namespace sostavo::paradox

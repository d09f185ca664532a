// Text conversion between a table's code page and QString through glibc's iconv (on Windows
// through the system's own conversions: TextCodec_win.cpp).
// Pure ASCII bytes (nearly every code and amount) take a fast path that never reaches iconv;
// every page we accept is ASCII in its lower half.
#include "data/Errors.h"
#include "data/paradox/AsciiText.h"
#include "data/paradox/Codec.h"
#include "data/platform/SystemTextCodec.h"

#include <cerrno>
#include <iconv.h>
#include <mutex>

namespace sostavo::paradox
{

namespace
{

class IconvTextCodec final : public TextCodec
{
  public:
    explicit IconvTextCodec(const QByteArray& page)
        : m_page(page), m_decoder(iconv_open("UTF-8", page.constData())),
          m_encoder(iconv_open(page.constData(), "UTF-8"))
    {
        if (m_decoder == NoDescriptor() || m_encoder == NoDescriptor()) {
            close();
            throw StoreError(
                QStringLiteral("La codifica dei caratteri %1 non è disponibile su questo sistema.")
                    .arg(QString::fromLatin1(page)));
        }
    }
    ~IconvTextCodec() override { close(); }
    IconvTextCodec(const IconvTextCodec&) = delete;
    IconvTextCodec& operator=(const IconvTextCodec&) = delete;

    QString name() const override { return QString::fromLatin1(m_page); }

    // A byte the page leaves undefined (0x81 in cp1252, a cut double-byte character) reads as
    // U+FFFD, which encode() refuses: such a text can be shown but never written back altered.
    QString decode(QByteArrayView bytes) const override
    {
        if (isAscii(bytes.data(), bytes.size()))
            return QString::fromLatin1(bytes.data(), bytes.size());
        QByteArray utf8;
        {
            std::lock_guard lock(m_mutex);
            iconv(m_decoder, nullptr, nullptr, nullptr, nullptr);
            auto* in = const_cast<char*>(bytes.data());
            size_t inLeft = static_cast<size_t>(bytes.size());
            while (inLeft > 0) {
                char buffer[256];
                char* out = buffer;
                size_t outLeft = sizeof buffer;
                const size_t rc = iconv(m_decoder, &in, &inLeft, &out, &outLeft);
                utf8.append(buffer, out - buffer);
                if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
                    flushInto(m_decoder, utf8);
                    utf8.append("\xEF\xBF\xBD"); // U+FFFD
                    ++in;
                    --inLeft;
                }
            }
            flushInto(m_decoder, utf8);
        }
        return QString::fromUtf8(utf8);
    }

    bool encode(const QString& text, QByteArray& out) const override
    {
        out.clear();
        if (isAscii(text)) {
            out = text.toLatin1();
            return true;
        }
        // A lone surrogate is no character: refuse it here, as toUtf8() would turn it into '?'.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            else if (text[i].isSurrogate())
                return false;
        }
        QByteArray utf8 = text.toUtf8();
        std::lock_guard lock(m_mutex);
        iconv(m_encoder, nullptr, nullptr, nullptr, nullptr);
        char* in = utf8.data();
        size_t inLeft = static_cast<size_t>(utf8.size());
        while (inLeft > 0) {
            char buffer[256];
            char* o = buffer;
            size_t outLeft = sizeof buffer;
            const size_t rc = iconv(m_encoder, &in, &inLeft, &o, &outLeft);
            out.append(buffer, o - buffer);
            if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
                out.clear();
                return false;
            }
            // A positive count means a character was replaced by an approximation: not the same text.
            if (rc != static_cast<size_t>(-1) && rc > 0) {
                out.clear();
                return false;
            }
        }
        flushInto(m_encoder, out);
        return true;
    }

  private:
    // Some pages (cp1255, cp1258) hold a letter back until they see whether a combining mark
    // follows it: this writes out what is held and leaves the descriptor in its initial state.
    static void flushInto(iconv_t descriptor, QByteArray& out)
    {
        char buffer[64];
        char* o = buffer;
        size_t outLeft = sizeof buffer;
        iconv(descriptor, nullptr, nullptr, &o, &outLeft);
        out.append(buffer, o - buffer);
    }

    static iconv_t NoDescriptor() { return reinterpret_cast<iconv_t>(-1); }

    void close()
    {
        if (m_decoder != NoDescriptor())
            iconv_close(m_decoder);
        if (m_encoder != NoDescriptor())
            iconv_close(m_encoder);
        m_decoder = m_encoder = NoDescriptor();
    }

    QByteArray m_page;
    // iconv descriptors carry conversion state: one call at a time.
    mutable std::mutex m_mutex;
    iconv_t m_decoder;
    iconv_t m_encoder;
};

} // namespace

bool systemKnowsPage(const QByteArray& page)
{
    for (auto [to, from] : {std::pair{"UTF-8", page.constData()}, std::pair{page.constData(), "UTF-8"}}) {
        iconv_t cd = iconv_open(to, from);
        if (cd == reinterpret_cast<iconv_t>(-1))
            return false;
        iconv_close(cd);
    }
    return true;
}

std::shared_ptr<const TextCodec> systemTextCodec(const QByteArray& page)
{
    return std::make_shared<IconvTextCodec>(page);
}

} // namespace sostavo::paradox

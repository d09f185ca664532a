/*
 * Opens a Paradox table through pxlib and hands its fields, raw records and decoded values out as
 * Qt and standard types. The constructor opens the document and copies the field list, and the
 * destructor closes it. A caller fetches a record's bytes first, then passes pointers into that
 * buffer to the typed getters. Errors that pxlib reports through the callback collect in one
 * message list for the object's lifetime.
 */
#include "pxlib/PxlibReader.h"

// pxlib's header has no C++ linkage guards of its own.
extern "C" {
#include <paradox.h>
}

#include <clocale>
#include <cstring>
#include <stdexcept>
#include <string>

namespace sostavo::test
{

namespace
{

// Switches LC_NUMERIC to "C" for its lifetime and restores the previous setting.
class CNumericLocale
{
  public:
    // The name is copied into a string before the second call, because setlocale may overwrite the
    // buffer it returned. The setting is process-wide, so other threads see the change too.
    CNumericLocale() : m_previous(std::setlocale(LC_NUMERIC, nullptr)) { std::setlocale(LC_NUMERIC, "C"); }
    ~CNumericLocale() { std::setlocale(LC_NUMERIC, m_previous.c_str()); }

  private:
    std::string m_previous;
};

// pxlib hands out strings allocated through the document's allocator.
QByteArray takeString(px_doc* doc, char* value, int length)
{
    // A negative length means NUL-terminated text; otherwise exactly length bytes are copied,
    // zeros included. Either way the copy is deep, so the pxlib buffer can be freed next.
    QByteArray result = length >= 0 ? QByteArray(value, length) : QByteArray(value);
    doc->free(doc, value);
    return result;
}

} // namespace

void PxlibReader::onError(px_doc*, int type, const char* message, void* self)
{
    static_cast<PxlibReader*>(self)->m_messages
        << QStringLiteral("[%1] %2").arg(type).arg(QString::fromLocal8Bit(message));
}

PxlibReader::PxlibReader(const QString& path, const char* targetEncoding)
{
    // The static initialiser runs PX_boot once per process, however many readers are created.
    static const bool booted = [] {
        PX_boot();
        return true;
    }();
    (void)booted;
    // pxlib keeps this pointer for the callback, so the object must stay at one address; the
    // deleted copy operations ensure that.
    m_doc = PX_new3(&PxlibReader::onError, nullptr, nullptr, nullptr, this);
    if (!m_doc)
        throw std::runtime_error("PX_new3 failed");
    if (PX_open_file(m_doc, path.toLocal8Bit().constData()) < 0) {
        const std::string text =
            ("PX_open_file failed: " + m_messages.join(QStringLiteral("; "))).toStdString();
        // A constructor that throws never reaches the destructor, so each failure path must
        // release the document itself.
        PX_delete(m_doc);
        m_doc = nullptr;
        throw std::runtime_error(text);
    }
    if (targetEncoding && PX_set_targetencoding(m_doc, targetEncoding) < 0) {
        PX_close(m_doc);
        PX_delete(m_doc);
        m_doc = nullptr;
        throw std::runtime_error("PX_set_targetencoding failed");
    }
    const int n = PX_get_num_fields(m_doc);
    const pxfield_t* f = PX_get_fields(m_doc);
    for (int i = 0; i < n; ++i) {
        Field field;
        field.name = f[i].px_fname ? QByteArray(f[i].px_fname) : QByteArray();
        // Going through unsigned char keeps high codes positive: byte 0x80 gives 128, not -128.
        field.type = static_cast<unsigned char>(f[i].px_ftype);
        field.length = f[i].px_flen;
        field.decimals = f[i].px_fdc;
        m_fields.push_back(field);
    }
}

PxlibReader::~PxlibReader()
{
    if (m_doc) {
        PX_close(m_doc);
        PX_delete(m_doc);
    }
}

int PxlibReader::recordCount() const
{
    return PX_get_num_records(m_doc);
}

QByteArray PxlibReader::record(int recno) const
{
    QByteArray buffer(PX_get_recordsize(m_doc), '\0');
    if (!PX_get_record(m_doc, recno, buffer.data()))
        return {};
    return buffer;
}

std::optional<QByteArray> PxlibReader::alpha(const char* data, int length) const
{
    char* value = nullptr;
    // Zero and negative results both become nullopt, so the caller cannot tell a NULL field from a
    // failed call here.
    if (PX_get_data_alpha(m_doc, const_cast<char*>(data), length, &value) <= 0 || !value)
        return std::nullopt;
    return takeString(m_doc, value, -1);
}

std::optional<QByteArray> PxlibReader::bytes(const char* data, int length) const
{
    char* value = nullptr;
    if (PX_get_data_bytes(m_doc, const_cast<char*>(data), length, &value) <= 0 || !value)
        return std::nullopt;
    // Passing the length keeps embedded zeros: 41 00 42 00 stays four bytes, where -1 would cut it
    // to one.
    return takeString(m_doc, value, length);
}

std::optional<long> PxlibReader::longValue(const char* data, int length) const
{
    long value = 0;
    // A stored 0 comes back as an optional holding 0, so test has_value() rather than the number.
    if (PX_get_data_long(m_doc, const_cast<char*>(data), length, &value) <= 0)
        return std::nullopt;
    return value;
}

std::optional<short> PxlibReader::shortValue(const char* data, int length) const
{
    short value = 0;
    if (PX_get_data_short(m_doc, const_cast<char*>(data), length, &value) <= 0)
        return std::nullopt;
    return value;
}

std::optional<double> PxlibReader::doubleValue(const char* data, int length) const
{
    double value = 0;
    if (PX_get_data_double(m_doc, const_cast<char*>(data), length, &value) <= 0)
        return std::nullopt;
    return value;
}

std::optional<char> PxlibReader::byteValue(const char* data, int length) const
{
    char value = 0;
    if (PX_get_data_byte(m_doc, const_cast<char*>(data), length, &value) <= 0)
        return std::nullopt;
    return value;
}

std::optional<QByteArray> PxlibReader::bcd(const char* data, int decimals) const
{
    // Must outlive the call below; under a comma locale 12.50 would otherwise come out as 12,50.
    CNumericLocale c;
    char* value = nullptr;
    if (PX_get_data_bcd(m_doc, reinterpret_cast<unsigned char*>(const_cast<char*>(data)), decimals, &value) <=
            0 ||
        !value)
        return std::nullopt;
    return takeString(m_doc, value, -1);
}

} // namespace sostavo::test

#pragma once
// A thin RAII wrapper over pxlib's reading calls, so that the tests can put pxlib's view of a
// table next to ours. pxlib is GPL: it stays in tests.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct px_doc;

namespace sostavo::test
{

class PxlibReader
{
  public:
    struct Field {
        QByteArray name; // as pxlib returns it (raw, or converted when a target encoding is set)
        int type = 0;
        int length = 0;   // bytes in the record
        int decimals = 0; // BCD
    };

    // Opens the table; targetEncoding (an iconv name) makes pxlib convert alpha values from
    // "CP<dosCodePage>". Throws std::runtime_error with pxlib's message when it cannot open it.
    explicit PxlibReader(const QString& path, const char* targetEncoding = nullptr);
    ~PxlibReader();
    PxlibReader(const PxlibReader&) = delete;
    PxlibReader& operator=(const PxlibReader&) = delete;

    px_doc* doc() const { return m_doc; }
    int recordCount() const;
    const std::vector<Field>& fields() const { return m_fields; }
    QStringList messages() const { return m_messages; }

    // The raw bytes of record recno (0-based) in pxlib's order; empty when pxlib fails.
    QByteArray record(int recno) const;

    // Field values through PX_get_data_*; nullopt where pxlib reports NULL. data points at the
    // field inside a record returned by record().
    std::optional<QByteArray> alpha(const char* data, int length) const;
    std::optional<QByteArray> bytes(const char* data, int length) const;
    std::optional<long> longValue(const char* data, int length) const;
    std::optional<short> shortValue(const char* data, int length) const;
    std::optional<double> doubleValue(const char* data, int length) const;
    std::optional<char> byteValue(const char* data, int length) const;
    // pxlib formats BCD with the process locale's decimal point: called under the "C" locale.
    std::optional<QByteArray> bcd(const char* data, int decimals) const;

  private:
    static void onError(px_doc* doc, int type, const char* message, void* self);

    px_doc* m_doc = nullptr;
    std::vector<Field> m_fields;
    QStringList m_messages;
};

} // namespace sostavo::test

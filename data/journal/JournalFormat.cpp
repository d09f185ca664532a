/*
 * Turns journals into bytes and back: a file header, then records made of a length, a type, a
 * payload and a checksum. Writers lay out little-endian numbers and finish with a checksum over
 * what precedes it, so nothing may change after that. parse goes the other way: parseHeader
 * settles the version, on which the checksum and the span layout depend, and readRecord then fills
 * Contents one record at a time up to the limit. The functions share no state, and malformed bytes
 * are reported through return values and the damage text rather than by throwing.
 */
#include "data/journal/JournalFormat.h"

#include "data/journal/Crc32c.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>
#include <array>
#include <cstring>
#include <zlib.h>

namespace sostavo::journal
{

namespace
{

// Eight characters without a closing zero, so it is measured with sizeof and compared with memcmp,
// not as a string.
constexpr char Magic[8] = {'S', 'O', 'S', 'T', 'J', 'R', 'N', 'L'};
// File id 4, offset 8 and length 4 bytes.
constexpr std::int64_t SpanFixedSize = 16;           // versions 2 and 3
// The same 16 bytes, then the record number 4, the place in the record 2 and the identity's length
// 2.
constexpr std::int64_t IdentifiedSpanFixedSize = 24; // version 4, before the identity

// Little-endian, whatever the machine: appended in one piece, as spans come by the million.
template <int Size> void putLe(QByteArray& out, std::uint64_t value)
{
    char bytes[Size];
    // Lowest byte first: putLe<2> of 0x0201 appends 01 02.
    for (int i = 0; i < Size; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    out.append(bytes, Size);
}

void putU16(QByteArray& out, std::uint16_t value)
{
    putLe<2>(out, value);
}

void putU32(QByteArray& out, std::uint32_t value)
{
    putLe<4>(out, value);
}

// Reads size bytes (8 at most) without testing that they are there; callers check the length
// first.
std::uint64_t getLe(const char* data, int size)
{
    std::uint64_t value = 0;
    // From the last byte down, as it is the highest. The cast to unsigned char keeps a byte such
    // as 0xFF from being widened to -1 and setting the upper bits.
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(data[i]);
    return value;
}

QJsonObject jsonOf(QByteArrayView payload, bool& ok)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload.toByteArray(), &error);
    // Valid JSON that is not an object, such as an array, fails as well. ok is overwritten, not
    // combined, so a caller adds its own conditions afterwards.
    ok = error.error == QJsonParseError::NoError && document.isObject();
    return document.object();
}

} // namespace

std::uint32_t crc32(QByteArrayView bytes, std::uint32_t crc)
{
    // zlib's CRC-32 is the same checksum (polynomial 0xEDB88320, inverted before and after), in
    // pieces its length type can hold.
    const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
    qsizetype left = bytes.size();
    uLong value = crc;
    // With no bytes the loop does not run and crc comes back as given; zlib called with a null
    // pointer would return its start value instead.
    while (left > 0) {
        // uInt is narrower than qsizetype, so 2.5 GiB go in as pieces of 1, 1 and 0.5 GiB, the
        // running value linking them.
        const auto piece = static_cast<uInt>(std::min<qsizetype>(left, 1 << 30));
        value = ::crc32(value, data, piece);
        data += piece;
        left -= piece;
    }
    return static_cast<std::uint32_t>(value);
}

// The version must be that of the journal's header, for writing as for reading: a record closed
// with the other checksum reads as damaged.
std::uint32_t checksum(int version, QByteArrayView bytes)
{
    return version <= Crc32Version ? crc32(bytes) : crc32c(bytes);
}

// The layout parseHeader reads by fixed offsets: signature at 0, version at 8, mark at 10, zeros
// at 12, durable at 16, endAt at 24, zeros at 32, checksum at 36, 40 bytes in all. The two must
// change together.
QByteArray fileHeader(const Header& header)
{
    QByteArray out(Magic, sizeof Magic);
    putU16(out, static_cast<std::uint16_t>(header.version));
    putU16(out, static_cast<std::uint16_t>(header.mark));
    putU32(out, 0);
    putLe<8>(out, static_cast<std::uint64_t>(header.durable));
    putLe<8>(out, static_cast<std::uint64_t>(header.endAt));
    putU32(out, 0);
    // The checksum is worked out before its own bytes are appended, so it covers the first 36.
    putU32(out, checksum(header.version, out));
    return out;
}

QByteArray headerPage(const Header& header)
{
    QByteArray out = fileHeader(header);
    // Zeros up to where the first record starts. They lie outside the header's checksum, and parse
    // skips them.
    out.append(QByteArray(recordsStart(header.version) - out.size(), '\0'));
    return out;
}

// Two kinds of refusal: nullopt with an empty problem means that this is no journal at all,
// nullopt with a text means a journal whose header cannot be used. parse relies on the difference.
std::optional<Header> parseHeader(QByteArrayView all, QString& problem)
{
    problem.clear();
    if (all.size() < qsizetype(sizeof Magic) || std::memcmp(all.data(), Magic, sizeof Magic) != 0)
        return std::nullopt;
    // The signature has matched, so from here on a failure is damage. Ten bytes are needed to
    // reach the version.
    if (all.size() < 10) {
        problem = QStringLiteral("intestazione incompleta");
        return std::nullopt;
    }
    Header header;
    header.version = static_cast<int>(getLe(all.data() + 8, 2));
    // Version 1 has a shorter header, with the checksum at byte 12 and no durable length or End
    // position. durable is set to the header's size, and parse goes by the file's size instead.
    if (header.version == 1) {
        if (all.size() < LegacyHeaderSize || getLe(all.data() + 12, 4) != crc32(all.first(12))) {
            problem = QStringLiteral("intestazione danneggiata");
            return std::nullopt;
        }
        header.durable = LegacyHeaderSize;
        return header;
    }
    // Tested before the checksum, because the version decides which checksum and layout apply.
    if (header.version < 2 || header.version > FormatVersion) {
        problem =
            QStringLiteral("versione %1 del formato, che questo programma non conosce").arg(header.version);
        return std::nullopt;
    }
    if (all.size() < FileHeaderSize || getLe(all.data() + 36, 4) != checksum(header.version, all.first(36))) {
        problem = QStringLiteral("intestazione danneggiata");
        return std::nullopt;
    }
    // Kept as a plain number until its range is tested below, since the cast alone would accept a
    // value that is no Mark.
    const std::uint64_t mark = getLe(all.data() + 10, 2);
    header.mark = static_cast<Mark>(mark);
    header.durable = static_cast<std::int64_t>(getLe(all.data() + 16, 8));
    header.endAt = static_cast<std::int64_t>(getLe(all.data() + 24, 8));
    const std::int64_t start = recordsStart(header.version);
    // endAt is 0 when there is no End, else it must point into the durable records. If they start
    // at 4096 and durable is 5000, then 0 and 4096 to 4999 pass and 5000 is refused. A stored
    // number too large for a signed one turns negative and fails here too.
    if (mark > static_cast<std::uint64_t>(Mark::Undone) || header.durable < start || header.endAt < 0 ||
        (header.endAt != 0 && header.endAt < start) ||
        header.endAt >= std::max<std::int64_t>(header.durable, 1)) {
        problem = QStringLiteral("intestazione danneggiata");
        return std::nullopt;
    }
    return header;
}

namespace
{

// Opens a record in out: its header with the length and type; the payload follows.
qsizetype openRecord(QByteArray& out, RecordType type, std::uint32_t payloadSize)
{
    // Returned for closeRecord, which needs to know where the checksummed bytes begin when out
    // already holds other records.
    const qsizetype start = out.size();
    // Four bytes of length, one of type and three left at zero.
    char header[8] = {};
    for (int i = 0; i < 4; ++i)
        header[i] = static_cast<char>((payloadSize >> (8 * i)) & 0xFF);
    header[4] = static_cast<char>(type);
    out.append(header, sizeof header);
    return start;
}

// To be called right after the payload is appended: the checksum covers what lies from start to
// the end of out, the record's header included.
void closeRecord(QByteArray& out, qsizetype start, int version)
{
    putU32(out, checksum(version, QByteArrayView(out).sliced(start)));
}

} // namespace

QByteArray record(RecordType type, QByteArrayView payload, int version)
{
    QByteArray out;
    out.reserve(payload.size() + RecordOverhead);
    const qsizetype start = openRecord(out, type, static_cast<std::uint32_t>(payload.size()));
    out.append(payload);
    closeRecord(out, start, version);
    return out;
}

QByteArray jsonRecord(RecordType type, const QJsonObject& object, int version)
{
    return record(type, QJsonDocument(object).toJson(QJsonDocument::Compact), version);
}

void appendSpanRecord(QByteArray& out, std::uint32_t file, std::int64_t offset, QByteArrayView oldBytes,
                      QByteArrayView newBytes, const SpanRecord& record)
{
    // Laid out in place: a run appends a span for every record it changes.
    const qsizetype length = oldBytes.size();
    const qsizetype identity = record.identity.size();
    // With an identity of 10 bytes and 4 changed bytes the payload is 24 + 10 + 2 * 4 = 42 bytes,
    // and the record 54 with its header and checksum.
    const auto payloadSize = static_cast<std::uint32_t>(IdentifiedSpanFixedSize + identity + 2 * length);
    const qsizetype start = out.size();
    // Grown once to the final size, so that p stays valid; out must not be resized again until the
    // record is complete.
    out.resize(start + RecordOverhead + static_cast<qsizetype>(payloadSize));
    char* p = out.data() + start;
    // Writes at p and moves it on, so the order of the calls is the layout that readSpan expects.
    const auto put = [&p](std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i)
            *p++ = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(payloadSize, 4);
    put(static_cast<std::uint8_t>(RecordType::Span), 1);
    put(0, 3);
    put(file, 4);
    put(static_cast<std::uint64_t>(offset), 8);
    put(static_cast<std::uint32_t>(length), 4);
    put(record.record, 4);
    put(static_cast<std::uint16_t>(record.inRecord), 2);
    put(static_cast<std::uint16_t>(identity), 2);
    // An empty identity may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (identity > 0)
        std::memcpy(p, record.identity.data(), static_cast<std::size_t>(identity));
    p += identity;
    std::memcpy(p, oldBytes.data(), static_cast<std::size_t>(length));
    p += length;
    std::memcpy(p, newBytes.data(), static_cast<std::size_t>(length));
    p += length;
    // Closed with the current version's checksum, whatever out already holds, so these records
    // belong only in a journal of FormatVersion. The checksum is computed before put moves p, and
    // covers the record up to there.
    put(checksum(FormatVersion, QByteArrayView(out.constData() + start, p - (out.constData() + start))), 4);
}

// Takes back the last count spans before it: on reading, readRecord drops them from the list. The
// journal is thus corrected by appending, without rewriting earlier records.
QByteArray voidRecord(std::uint32_t count)
{
    QByteArray payload;
    putU32(payload, count);
    return record(RecordType::Void, payload);
}

namespace
{

// Reads a Span record's payload (at payloadAt in the journal) into contents; false when its
// numbers do not add up to its length.
bool readSpan(Contents& contents, QByteArrayView payload, std::int64_t payloadAt)
{
    const std::int64_t length = payload.size();
    const bool identified = contents.header.version >= IdentifiedVersion;
    const std::int64_t fixed = identified ? IdentifiedSpanFixedSize : SpanFixedSize;
    // Comes before the numbers are read, which would otherwise run past a short payload.
    if (length < fixed)
        return false;
    Span span;
    span.file = static_cast<std::uint32_t>(getLe(payload.data(), 4));
    span.offset = static_cast<std::int64_t>(getLe(payload.data() + 4, 8));
    // Held in 64 bits, so that doubling the largest 32-bit length below cannot overflow.
    const std::int64_t spanLength = static_cast<std::int64_t>(getLe(payload.data() + 12, 4));
    std::int64_t identity = 0;
    if (identified) {
        span.record = static_cast<std::uint32_t>(getLe(payload.data() + 16, 4));
        span.inRecord = static_cast<int>(getLe(payload.data() + 20, 2));
        identity = static_cast<std::int64_t>(getLe(payload.data() + 22, 2));
    }
    // A span lies in one record: it starts no earlier in the file than where it says it starts in
    // its record.
    if (span.offset < 0 || span.offset < span.inRecord || fixed + identity + 2 * spanLength != length)
        return false;
    span.length = static_cast<std::int32_t>(spanLength);
    // Positions in the journal's bytes rather than copies, so a span is of use only together with
    // the Contents that holds them.
    span.identityAt = payloadAt + fixed;
    span.identityLength = static_cast<int>(identity);
    span.oldAt = payloadAt + fixed + identity;
    contents.spans.push_back(span);
    return true;
}

// Reads the record at `at` into contents; false when it is not a well-formed record of a known type.
bool readRecord(Contents& contents, std::int64_t at, std::int64_t limit, std::int64_t& next)
{
    const QByteArrayView all(contents.bytes);
    if (limit - at < RecordOverhead)
        return false;
    const std::int64_t length = static_cast<std::int64_t>(getLe(all.data() + at, 4));
    // The length claimed is tested before the checksum behind it is read, or a damaged length
    // would lead outside the bytes.
    if (length > limit - at - RecordOverhead)
        return false;
    const std::int64_t crcAt = at + 8 + length;
    // Covers the length and type as well as the payload, and is verified before either of the last
    // two is interpreted.
    if (getLe(all.data() + crcAt, 4) != checksum(contents.header.version, all.sliced(at, 8 + length)))
        return false;
    const auto type = static_cast<RecordType>(static_cast<unsigned char>(all[at + 4]));
    const QByteArrayView payload = all.sliced(at + 8, length);
    bool ok = true;
    switch (type) {
    case RecordType::Begin:
        contents.begin = jsonOf(payload, ok);
        break;
    case RecordType::File: {
        const QJsonObject object = jsonOf(payload, ok);
        FileEntry file;
        file.id = static_cast<std::uint32_t>(object.value(QStringLiteral("id")).toInteger(-1));
        file.name = object.value(QStringLiteral("name")).toString();
        // A missing or non-integer size becomes -1, which the test at the end of this case
        // refuses.
        file.size = object.value(QStringLiteral("size")).toInteger(-1);
        file.fileId = object.value(QStringLiteral("fileId")).toObject();
        file.table = object.value(QStringLiteral("table")).toString();
        // Optional: without it the entry keeps its default, but a value that is present has to be
        // a count.
        if (object.contains(QStringLiteral("records"))) {
            file.records = object.value(QStringLiteral("records")).toInteger(-1);
            ok = ok && file.records >= 0;
        }
        if (object.contains(QStringLiteral("crc32c"))) {
            // Read as 64 bits because a 32-bit checksum can exceed the signed 32-bit range; -1
            // stands for an unusable value.
            const qint64 checksum = object.value(QStringLiteral("crc32c")).toInteger(-1);
            ok = ok && checksum >= 0 && checksum <= 0xFFFFFFFFLL;
            file.checksum = static_cast<std::uint32_t>(checksum);
        }
        ok = ok && !file.name.isEmpty() && file.size >= 0;
        if (ok)
            contents.files.push_back(file);
        break;
    }
    case RecordType::Span:
        ok = readSpan(contents, payload, at + 8);
        break;
    case RecordType::Void: {
        ok = length == 4;
        if (!ok)
            break;
        const std::uint64_t count = getLe(payload.data(), 4);
        // With 10 spans read, a count of 3 leaves 7, while 11 is refused instead of wrapping the
        // subtraction.
        ok = count <= contents.spans.size();
        if (ok)
            contents.spans.resize(contents.spans.size() - count);
        break;
    }
    case RecordType::End:
        contents.end = jsonOf(payload, ok);
        break;
    case RecordType::RolledBack:
        contents.rolledBack = jsonOf(payload, ok);
        break;
    case RecordType::Undone:
        contents.undone = jsonOf(payload, ok);
        break;
    default:
        ok = false; // a record of a later version: what follows cannot be trusted to mean the same
        break;
    }
    // Meaningful only when true is returned: the earlier exits leave next as it was, and parse
    // ignores it on failure.
    next = crcAt + 4;
    return ok;
}

} // namespace

Contents parse(QByteArray bytes, bool headOnly)
{
    Contents contents;
    contents.bytes = std::move(bytes);
    const QByteArrayView all(contents.bytes);
    QString problem;
    const std::optional<Header> header = parseHeader(all, problem);
    if (!header && problem.isEmpty())
        return contents; // not a journal
    // Set before the header's damage is looked at: a file with the signature counts as a journal
    // even when nothing more of it can be read.
    contents.valid = true;
    if (!header) {
        contents.damage = problem;
        return contents;
    }
    contents.header = *header;
    const bool legacy = header->version == 1;
    const std::int64_t size = all.size();
    // A whole file must hold the records its header vouches for. A head is shorter by nature, and
    // a version 1 header has no such length to compare.
    if (!legacy && !headOnly && header->durable > size) {
        contents.damage = QStringLiteral("il file è più corto dei record che registra (%1 byte invece di %2)")
                              .arg(size)
                              .arg(header->durable);
        return contents;
    }
    // Version 2: the durable records and nothing after them. Version 1: as far as records read.
    const std::int64_t limit = legacy ? size : std::min(header->durable, size);

    std::int64_t at = recordsStart(header->version);
    int number = 0;
    while (at < limit) {
        ++number;
        std::int64_t next = at;
        if (readRecord(contents, at, limit, next)) {
            at = next;
            continue;
        }
        // Where a record does not read whole. In version 1 an incomplete last record is the tail a
        // crash tore.
        const bool pastTheEnd =
            limit - at < RecordOverhead ||
            static_cast<std::int64_t>(getLe(all.data() + at, 4)) > limit - at - RecordOverhead;
        if (pastTheEnd && legacy)
            break;
        // A head ends where the bytes read end: a record cut there is judged when the journal is
        // read whole, unless it claims to run past the durable length, which no record may.
        if (pastTheEnd && headOnly) {
            // With fewer than 4 bytes left the length itself is cut, so the smallest possible
            // record is assumed. In a head of 6000 bytes, a record at 5900 claiming 200 ends at
            // 5900 + 12 + 200 = 6112: with durable 8200 the reading just stops, with durable 6050
            // it is damage.
            const std::int64_t declaredEnd =
                limit - at < 4 ? at + RecordOverhead
                               : at + RecordOverhead + static_cast<std::int64_t>(getLe(all.data() + at, 4));
            if (declaredEnd <= header->durable)
                break;
        }
        contents.damage = QStringLiteral("record n. %1, al byte %2, illeggibile").arg(number).arg(at);
        break;
    }
    // The end of the last record that read whole, since at does not move past one that failed.
    // What was gathered before it stays in contents.
    contents.readBytes = at;

    std::map<std::uint32_t, QString> names;
    for (const FileEntry& file : contents.files)
        names[file.id] = file.name;
    // Counted by file id, named once per file: a journal may hold millions of spans.
    std::map<std::uint32_t, std::int64_t> perFile;
    for (const Span& span : contents.spans)
        ++perFile[span.file];
    for (const auto& [file, count] : perFile)
        contents.spansPerFile[names.count(file) ? names[file] : QString::number(file)] += count;
    return contents;
}

// Reads one record at the start of bytes, without a journal around it; bytes after the record are
// ignored. The caller gives the version, as a record does not carry it.
std::optional<QJsonObject> parseJsonRecord(QByteArrayView bytes, RecordType type, int version)
{
    if (bytes.size() < RecordOverhead)
        return std::nullopt;
    const std::int64_t length = static_cast<std::int64_t>(getLe(bytes.data(), 4));
    // The order matters: the length is tested first, so the checksum is looked for only inside
    // bytes.
    if (length > bytes.size() - RecordOverhead ||
        static_cast<RecordType>(static_cast<unsigned char>(bytes[4])) != type ||
        getLe(bytes.data() + 8 + length, 4) != checksum(version, bytes.first(8 + length)))
        return std::nullopt;
    bool ok = true;
    const QJsonObject object = jsonOf(bytes.sliced(8, length), ok);
    if (!ok)
        return std::nullopt;
    return object;
}

} // namespace sostavo::journal

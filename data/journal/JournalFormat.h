#pragma once
// The byte layout of a run's journal, apart from any I/O: encoding records and reading a whole
// journal back, with its torn tail (a record cut short or damaged by a crash) passed over.
//
// A journal is one file: an 16-byte file header, then records appended one after the other.
//
//   file header
//   offset size meaning
//   0      8    magic "SOSTJRNL"
//   8      2    format version, little-endian (1)
//   10     2    zero
//   12     4    CRC-32 of bytes 0..11
//
//   record
//   offset size meaning
//   0      4    payload length n, little-endian
//   4      1    record type (below)
//   5      3    zero
//   8      n    payload
//   8+n    4    CRC-32 of bytes 0..8+n-1 (header and payload)
//
//   type payload
//   1    Begin: UTF-8 JSON object {"folder", "kind" ("run"|"undo"), "started" (ISO 8601 UTC), "undoes"
//        (the id of the journal an undo reverses, or absent), "details" (free object: what the run does)}
//   2    File: UTF-8 JSON object {"id" (number), "name" (file name in the folder), "size" (bytes)}
//   3    Span: binary, all little-endian:
//          0  4   file id
//          4  8   offset in the file
//          12 4   length L
//          16 L   old bytes (what the file held before)
//          16+L L new bytes (what the run writes)
//   4    Void: binary u32 k: the last k spans were never written (a batch the disk refused and that
//        was put back); they are dropped from the journal's meaning
//   5    End: UTF-8 JSON object {"state" ("completed"|"error"), "error" (text, for "error"),
//        "details" (free object: counts and the like)}
//   6    RolledBack: UTF-8 JSON object {"at"}: every span's old bytes were put back
//   7    Undone: UTF-8 JSON object {"at", "by" (id of the undo's journal)}
//
// A record is read only when its length lies within the file and its CRC matches; the first one
// that does not ends the journal (a write torn by a crash). Since a span's record is flushed
// before the table is written, a span lost in the tail was never written into a table.
#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <cstdint>
#include <vector>

namespace sostavo::journal
{

constexpr int FormatVersion = 1;
constexpr int FileHeaderSize = 16;
constexpr int RecordOverhead = 12; // header and CRC around a payload

enum class RecordType : std::uint8_t {
    Begin = 1,
    File = 2,
    Span = 3,
    Void = 4,
    End = 5,
    RolledBack = 6,
    Undone = 7,
};

// One span as it stands in the journal's bytes (Contents::bytes): old bytes at oldAt, new bytes
// right after them.
struct Span {
    std::uint32_t file = 0;
    std::int64_t offset = 0;
    std::int32_t length = 0;
    std::int64_t oldAt = 0;
};

struct FileEntry {
    std::uint32_t id = 0;
    QString name;
    std::int64_t size = 0;
};

// What a journal says, read back.
struct Contents {
    bool valid = false; // a journal at all (its file header checks)
    QByteArray bytes;   // the journal itself: the spans point into it
    QJsonObject begin;  // empty when the Begin record is missing
    std::vector<FileEntry> files;
    std::vector<Span> spans;    // voided spans already dropped
    QJsonObject end;            // empty while the run did not end
    QJsonObject rolledBack;     // empty unless rolled back
    QJsonObject undone;         // empty unless undone
    std::int64_t readBytes = 0; // where the last good record ends: the tail after it is ignored

    QByteArrayView oldBytes(const Span& span) const
    {
        return QByteArrayView(bytes).sliced(span.oldAt, span.length);
    }
    QByteArrayView newBytes(const Span& span) const
    {
        return QByteArrayView(bytes).sliced(span.oldAt + span.length, span.length);
    }
};

std::uint32_t crc32(QByteArrayView bytes, std::uint32_t crc = 0);

QByteArray fileHeader();
QByteArray record(RecordType type, QByteArrayView payload);
QByteArray jsonRecord(RecordType type, const QJsonObject& object);
// Appends the span's record to out (no temporary per span: a run writes millions of them).
void appendSpanRecord(QByteArray& out, std::uint32_t file, std::int64_t offset, QByteArrayView oldBytes,
                      QByteArrayView newBytes);
QByteArray voidRecord(std::uint32_t count);

// Reads a whole journal. Never throws: what cannot be read ends the contents there.
Contents parse(QByteArray bytes);

} // namespace sostavo::journal

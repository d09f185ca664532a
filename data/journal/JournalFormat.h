#pragma once
// The byte layout of a run's journal, apart from any I/O: encoding records and reading a whole
// journal back, with its torn tail (a record cut short or damaged by a crash) passed over.
//
// A journal is one file: a file header, then records appended one after the other.
//
//   file header (versions 2 to 5)
//   offset size meaning
//   0      8    magic "SOSTJRNL"
//   8      2    format version, little-endian (5; 2 to 4 in journals of earlier program versions)
//   10     2    mark: 0 open, 1 ended (End record written), 2 rolled back, 3 undone
//   12     4    zero
//   16     8    durable length: the records from the first one (recordsStart) to length-1 were on
//               the disk before this length was written; nothing after it ever reached a table
//   24     8    offset of the End record, 0 while there is none
//   32     4    zero
//   36     4    checksum of bytes 0..35 (below)
//
//   The header is rewritten in place at every durable point. Up to version 4 the records follow it
//   at byte 40, in the same disk page: a drive that tears that page's rewrite (and zeroes it) would
//   take the Begin and File records with it. From version 5 on the header has the first 4096 bytes
//   to itself (zeros after byte 40), written and flushed when the journal is made, before any record,
//   and the records start at 4096: a torn header rewrite then reaches nothing but the header, and an
//   unfinished journal whose header is zeros and which has anything after it is damage (its durable
//   length is lost), never a journal that was still being made. One page of its own was chosen over
//   two alternating copies: the records stay where they are, and a reader has one header to trust.
//
//   record
//   offset size meaning
//   0      4    payload length n, little-endian
//   4      1    record type (below)
//   5      3    zero
//   8      n    payload
//   8+n    4    checksum of bytes 0..8+n-1 (header and payload)
//
//   The checksum is CRC-32C (Castagnoli, Crc32c.h) from version 3 on and CRC-32 (zlib's, polynomial
//   0xEDB88320) in versions 1 and 2. A journal is written in its
//   own version to its end: a record appended to an older journal (an undo or a rollback marking
//   it) takes that journal's checksum, so the previous program version can still read it.
//
//   type payload
//   1    Begin: UTF-8 JSON object {"folder" (absolute path), "folderId" ({"device", "file"}: the
//        folder's identity, see FileIdentity.h), "kind" ("run"|"undo"), "started" (ISO 8601 UTC),
//        "pid" (the process), "pidStart" (when it started, so that a process that reused the
//        id is not taken for it; absent in older journals), "undoes" (the id of the journal an undo reverses,
//        or absent), "details" (free object: what the run does), "sequence" (its place among the folder's
//        journals: the highest kept one's + 1; absent in those of earlier program versions)}
//   2    File: UTF-8 JSON object {"id" (number), "name" (file name in the folder), "size" (bytes),
//        "fileId" ({"device", "file"}), "table" (the table's name in the program), "records" (the
//        live records of the table when the journal named it; version 4), "crc32c" (the CRC-32C of the
//        whole file as the journal's writer found it when it named it, before any span was written:
//        a recovery puts every changed span back and finds the file so again, or refuses; absent in
//        journals of earlier program versions)}
//   3    Span: binary, all little-endian. Versions 2 and 3:
//          0  4   file id
//          4  8   offset in the file
//          12 4   length L
//          16 L   old bytes (what the file held before)
//          16+L L new bytes (what the run writes)
//        Version 4: the same, with what identifies the record that holds the span between the
//        length and the bytes, so that the record is found again when another program has moved it
//        since (inserted or deleted a record before it in its block, or split the block):
//          0  4   file id
//          4  8   offset in the file (of the span's first byte, as the journal's writer found it)
//          12 4   length L
//          16 4   the record's place in the block chain, from 0 (as the writer found it)
//          20 2   where the span starts in its record (bytes from the record's first byte)
//          22 2   length K of the identity
//          24 K   identity: for a keyed table its key, its first primaryKeyFields fields (a run
//                 never writes them) by value, one after the other: a text (A) field up to its end,
//                 with the NUL that ends it when it is shorter than the field, any other field as
//                 stored (RecordIdentity.h); for an unkeyed table, which has nothing else that names
//                 a record, the whole record as the writer found it. K is 0 when the writer could not
//                 tell the table's records apart (its header did not read): the span is then placed
//                 by its offset, as in earlier versions
//          24+K L old bytes
//          24+K+L L new bytes
//        A reader checks the identity against the table's header before using it (Rollback.h).
//   4    Void: binary u32 k: the last k spans were never written (a batch the disk refused and that
//        was put back); they are dropped from the journal's meaning
//   5    End: UTF-8 JSON object {"state" ("completed"|"error"), "error" (text, for "error"),
//        "details" (free object: counts and the like), "written" ({table name: records written})}
//   6    RolledBack: UTF-8 JSON object {"at"}: every span's old bytes were put back
//   7    Undone: UTF-8 JSON object {"at", "by" (id of the undo's journal; absent when the tables
//        were found already as before the run)}
//
// Appending is two steps, each flushed: the records, then the header with the new durable length.
// A crash between them leaves records past the durable length, which are ignored: a table is
// written only after both steps. So within the durable length every record must read back whole;
// one that does not is damage, never a torn tail, and the journal is not used.
//
// Version 1 (a 16-byte header: magic, version, zero, CRC of bytes 0..11) had no durable length:
// there only an incomplete last record is a torn tail, and any other bad record is damage.
#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace sostavo::journal
{

constexpr int FormatVersion = 5;
constexpr int Crc32Version = 2;      // the last version whose checksum is CRC-32
constexpr int IdentifiedVersion = 4; // the first version whose spans identify their record
constexpr int PagedVersion = 5;      // the first version whose header has a page of its own
constexpr int FileHeaderSize = 40;
constexpr int HeaderPageSize = 4096; // from PagedVersion on, where the records start
constexpr int LegacyHeaderSize = 16; // version 1
constexpr int RecordOverhead = 12;   // header and CRC around a payload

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
// right after them, and in version 4 the identity of its record at identityAt.
struct Span {
    std::uint32_t file = 0;
    std::int64_t offset = 0;
    std::int32_t length = 0;
    std::int64_t oldAt = 0;
    std::uint32_t record = 0;    // version 4: the record's place in the chain
    int inRecord = 0;            // version 4: where the span starts in its record
    std::int64_t identityAt = 0; // version 4
    int identityLength = 0;      // 0: none (earlier versions, or a record that could not be told)
    bool identified() const { return identityLength > 0; }
};

// What identifies the record of a span a writer appends (see the Span record above).
struct SpanRecord {
    std::uint32_t record = 0;
    int inRecord = 0;
    QByteArrayView identity;
};

// The file header's mark: where the journal stands.
enum class Mark : std::uint16_t { Open = 0, Ended = 1, RolledBack = 2, Undone = 3 };

// Where the first record of a journal of format version starts.
constexpr std::int64_t recordsStart(int version)
{
    return version == 1 ? LegacyHeaderSize : version < PagedVersion ? FileHeaderSize : HeaderPageSize;
}

struct Header {
    int version = FormatVersion;
    Mark mark = Mark::Open;
    std::int64_t durable = recordsStart(FormatVersion);
    std::int64_t endAt = 0;
};

struct FileEntry {
    std::uint32_t id = 0;
    QString name;
    std::int64_t size = 0;
    QJsonObject fileId; // FileIdentity::toJson
    QString table;
    std::int64_t records = -1; // -1: not said (earlier versions)
    // The file's checksum as the journal named it, before its spans (absent in earlier versions).
    std::optional<std::uint32_t> checksum;
};

// What a journal says, read back.
struct Contents {
    bool valid = false; // a journal at all (it starts with the magic)
    // Empty when the journal reads whole; else what is wrong, in Italian ("intestazione
    // danneggiata", "record n. 12 (byte 4096) danneggiato", ...): the journal must not be used.
    QString damage;
    Header header;
    QByteArray bytes;  // the journal itself: the spans point into it
    QJsonObject begin; // empty when the Begin record is missing
    std::vector<FileEntry> files;
    std::vector<Span> spans;    // voided spans already dropped
    QJsonObject end;            // empty while the run did not end
    QJsonObject rolledBack;     // empty unless rolled back
    QJsonObject undone;         // empty unless undone
    std::int64_t readBytes = 0; // where the next record goes: the end of the durable records
    std::map<QString, std::int64_t> spansPerFile; // by file name, voided spans dropped

    bool usable() const { return valid && damage.isEmpty(); }

    QByteArrayView oldBytes(const Span& span) const
    {
        return QByteArrayView(bytes).sliced(span.oldAt, span.length);
    }
    QByteArrayView newBytes(const Span& span) const
    {
        return QByteArrayView(bytes).sliced(span.oldAt + span.length, span.length);
    }
    QByteArrayView identity(const Span& span) const
    {
        return QByteArrayView(bytes).sliced(span.identityAt, span.identityLength);
    }
};

std::uint32_t crc32(QByteArrayView bytes, std::uint32_t crc = 0);
// The checksum of bytes in a journal of format version.
std::uint32_t checksum(int version, QByteArrayView bytes);

// The header in header.version (2 to 5): the 40 bytes rewritten at each durable point.
QByteArray fileHeader(const Header& header = {});
// What a new journal starts with: the header and, from PagedVersion on, the zeros of the rest of
// its page, up to where the records start.
QByteArray headerPage(const Header& header = {});
// The file header alone; nullopt with the reason in problem when it does not check (problem
// stays empty when the bytes are not a journal at all).
std::optional<Header> parseHeader(QByteArrayView bytes, QString& problem);
// A record for a journal of format version.
QByteArray record(RecordType type, QByteArrayView payload, int version = FormatVersion);
QByteArray jsonRecord(RecordType type, const QJsonObject& object, int version = FormatVersion);
// Appends the span's record to out (no temporary per span: a run writes millions of them); only
// new journals take spans, so always in FormatVersion. The identity is at most 0xFFFF bytes and the
// span starts at most that far into its record (a Paradox record is never longer).
void appendSpanRecord(QByteArray& out, std::uint32_t file, std::int64_t offset, QByteArrayView oldBytes,
                      QByteArrayView newBytes, const SpanRecord& record);
QByteArray voidRecord(std::uint32_t count); // FormatVersion, as spans

// Reads a journal. Never throws. With headOnly, bytes may be only the beginning of the file: the
// records that lie wholly in it are read, the rest is not judged.
Contents parse(QByteArray bytes, bool headOnly = false);
// Reads one record that starts at offset 0 of bytes (the End record, found through the header).
std::optional<QJsonObject> parseJsonRecord(QByteArrayView bytes, RecordType type, int version);

} // namespace sostavo::journal

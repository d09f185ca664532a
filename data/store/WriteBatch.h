#pragma once
// The records a table has changed in memory and not yet written, and the one way they reach the
// file: journal first (old and new bytes, flushed), then a check that the disk still holds what
// was read, then one positioned write per block that holds changed records (from the first
// changed record of the block to the end of its last one: the unchanged records in between are
// written with the very bytes the disk was just seen to hold).
//
// So a posted record costs a copy in memory; the system calls are paid per batch and per block.
//
// A password-protected table changes file bytes scattered over the 256-byte chunks of its blocks:
// there the units of the batch are those chunks, and the journal takes, for each changed record,
// one span per run of the file bytes that carry its changed bytes (the first counting the record),
// so that it holds exactly the encrypted bytes that change and nothing decrypted.
#include "data/journal/RecordIdentity.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace sostavo
{

class RunJournal;

class WriteBatch
{
  public:
    // Where blocks start: records never cross a block, so a block is the unit of one write. And
    // where each field of a record starts (sorted, from 0): a journaled span covers whole fields, so
    // that an undo can tell a field the run changed from one edited since. keyFields: a keyed
    // table's key fields (none: an unkeyed table); each journaled span carries the record's key
    // (an unkeyed table's whole record instead), so that an undo finds the record again wherever
    // another program has moved it.
    void setLayout(std::int64_t headerSize, std::int64_t blockSize, std::vector<int> fieldStarts = {},
                   std::vector<journal::KeyField> keyFields = {});
    // A protected table: recordOf tells the record (the offset where it starts) whose plain byte the
    // file byte at offset carries, or -1 for a byte of no record; the units marked dirty are then
    // chunks, and their spans are placed by offset. Empty (the default): a table kept in clear,
    // whose units are records.
    void setEncrypted(std::function<std::int64_t(std::int64_t offset)> recordOf);

    bool empty() const { return m_records.empty(); }
    // Large enough to be written now: bounds the memory a batch holds and the work a crash loses.
    bool full() const;

    // Called before the bytes of a unit (a record, or a protected table's chunk) change in the
    // image: keeps them as read, once per batch. Every unit of a table has the same size. record:
    // a record's place in the block chain (0 for a chunk).
    void markDirty(std::int64_t offset, int size, const char* bytesAsRead, std::uint32_t record = 0);

    struct Target {
        int descriptor = -1;
        RunJournal* journal = nullptr; // none: written without a journal (a single edit outside a run)
        std::uint32_t journalFile = 0;
        QString tableName;
        QString path;
    };
    // Journals, checks and writes the batch from image (the table as it is in memory), then
    // empties it. Throws StoreError; the disk then holds either the batch wholly or none of it,
    // unless the error says otherwise, and the batch is emptied all the same.
    void write(const Target& target, QByteArrayView image);

    void clear();

  private:
    struct Dirty {
        std::int64_t offset;
        int size;
        qsizetype asRead; // where its bytes as read are in m_asRead
        std::uint32_t record;
    };
    // Adds the journal's span of one dirty record; false when the record holds what it was read as.
    bool journalRecord(const Target& target, const Dirty& record, QByteArrayView image);
    // One write: the dirty records [first, last] of m_records, all in one block.
    struct Group {
        std::size_t first;
        std::size_t last;
        std::int64_t start() const;
    };

    std::int64_t blockOf(std::int64_t offset) const;
    // Journals the changed records of a protected table; returns the spans added.
    std::uint32_t journalEncrypted(const Target& target, QByteArrayView image) const;
    std::size_t slotOf(std::int64_t offset, int size) const;
    // The bytes the disk should hold over [start, end): the image with the dirty records as read.
    void expected(QByteArrayView image, std::size_t firstRecord, std::int64_t start, std::int64_t end,
                  QByteArray& out) const;

    std::int64_t m_headerSize = 0;
    std::int64_t m_blockSize = 1;
    std::vector<int> m_fieldStarts;
    std::function<std::int64_t(std::int64_t)> m_recordOf;
    std::vector<journal::KeyField> m_keyFields;
    QByteArray m_identity; // of the span being journaled
    std::vector<Dirty> m_records;
    // One bit per record slot of the file ((offset - header) / record size, distinct for records
    // that do not overlap): set while the record is in the batch.
    std::vector<bool> m_dirty;
    QByteArray m_asRead;
};

} // namespace sostavo

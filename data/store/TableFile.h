#pragma once
// The file under a Paradox table store. It finds the table's file in the folder of its alias,
// keeps it whole in memory (the image) with its parsed header and the offsets of its live records,
// and owns everything that touches the disk: reading, checking that the disk still holds what was
// read, writing changed records back by patching only their bytes in place, syncing, the exclusive
// hold of the table's family and the journal. The cursor over it (ParadoxTable.h) walks and edits
// the records in the image and never sees a descriptor.
//
// The file is read through a read-only handle; a read-write handle is opened only when a changed
// record has something to write, and kept until the file is read again or closed. So a read-only
// table opens, reads and refreshes normally and fails only when a write is attempted. Before
// writing, the file checks that the disk still holds the bytes that were read, so a file changed
// by another program is never patched blindly.
//
// Outside a run, a changed record is written at once. During a run the family is held exclusively
// (beginExclusiveWrite .. endExclusiveWrite, see TableFamilyLock.h): every read and write of the
// file then goes through the held descriptor, and a changed record only changes the image; the
// changed records reach the file in batches (WriteBatch.h), journaled first when the run gave a
// journal (journalWrites), at the latest by flushWrites, by writeBatch (the cursor's Refresh
// calls it before reading again) or at the end of the hold.
//
// A preview (keepWritesInMemory) makes the same checks at beginExclusiveWrite and lets the hold go
// at once; a changed record then changes only the image (holdsPreview), and the end of the bracket
// marks the image for reading again.
//
// While the family is held, the image read (or compared with the file) through the held
// descriptor stays the file's contents for as long as the hold lasts: no other program can open
// the file meanwhile (TableFamilyLock.h), and every write of this program goes from the image
// through the batch, whose check before writing still compares the disk with the image over the
// blocks it writes. imageCurrentUnderHold tells it, and the cursor then reads nothing again. A
// hold taken on an image read before it does not count until the file is read through the hold.
//
// A password-protected table is read only with its master password, which the password source
// (usePasswords) gives when the table is read and its header's word has not been matched before.
// The image stays the file's bytes, encrypted, so everything that compares, journals and writes
// works on what the disk holds; the records are read from a decrypted copy of it, and a changed
// record changes in both: each plain byte that changes changes one byte of the image, at its
// place in its chunk (Crypt.h).
//
// Reading again compares the file with the image, so that an unchanged file is neither copied nor
// parsed again. unchangedSinceRead tells without reading: size and modification time unchanged and
// the time well before the moment of reading (a change within the same timestamp tick stays visible).
#include "data/paradox/Codec.h"
#include "data/platform/TableFamilyLock.h"
#include "data/store/WriteBatch.h"

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class QFile;

namespace sostavo
{

class PasswordSource;
class RunJournal;

class TableFile
{
  public:
    // The file as last read.
    struct Snapshot {
        qint64 size = -1;
        QDateTime modified;       // as seen before reading
        QDateTime readAt;         // wall clock when reading started
        bool throughHold = false; // read through the descriptor of the family's hold
    };

    // A read of the file, parsed and checked: what adopt makes the file's contents.
    struct Parsed {
        QByteArray bytes;
        Snapshot snapshot;
        paradox::TableHeader header;
        std::vector<std::uint32_t> offsets; // live records, chain order (a table file stays under 4 GB)
        std::shared_ptr<const paradox::TextCodec> codec;
        QByteArray plain; // a protected table: bytes with the data blocks decrypted; else null
    };

    // tableName: the table as every error names it.
    explicit TableFile(QString tableName);
    ~TableFile(); // ends a hold as endExclusiveWrite does
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;

    // Throws StoreError "Tabella "<tableName>": <cause>.".
    [[noreturn]] void fail(const QString& cause) const;

    // ---- finding, reading and parsing

    // Finds the table's file in the folder of the alias databaseName and takes it as this file's
    // path, which stays when reading it then fails.
    void locate(const QString& databaseName) { m_path = locateFile(databaseName); }
    const QString& path() const { return m_path; }

    // Where a protected table's master password comes from (none: such a table is refused).
    void usePasswords(std::shared_ptr<PasswordSource> passwords) { m_passwords = std::move(passwords); }

    // The whole file as it is now.
    QByteArray read(Snapshot& snapshot) const { return readWholeFile(m_path, snapshot); }
    // The whole file again; when mayBeUnchanged and the image holds nothing the disk lacks, a null
    // array instead (the snapshot renewed) if the file holds the image's very bytes.
    QByteArray readAgain(bool mayBeUnchanged, Snapshot& snapshot);
    // True when the image holds nothing the disk lacks and the file has not changed since it was
    // read, as far as its size and modification time tell.
    bool unchangedSinceRead() const { return !m_imageStale && fileUnchangedSinceRead(); }
    // True while the family is held for writing and the image was read (or found equal to the
    // file) through this hold, with nothing since that the disk lacks: the file then holds exactly
    // the image, less the batch not yet written, and reading it again would find nothing new.
    bool imageCurrentUnderHold() const
    {
        return held() && m_imageReadUnderHold && !m_imageStale && !m_writesInMemory;
    }

    // Parses bytes; throws StoreError for a file that cannot be used, changing nothing. A protected
    // table asks the password source unless its header's word is the one matched last.
    Parsed parse(QByteArray bytes, const Snapshot& snapshot) const;
    // Replaces the image with parsed: pending writes dropped, the write handle closed.
    void adopt(Parsed parsed);
    // Ends a hold, drops the journal, the pending writes, the write handle and the image.
    void close();

    // ---- the image

    const paradox::TableHeader& header() const { return m_header; }
    const paradox::TextCodec& codec() const { return *m_codec; }
    std::size_t recordCount() const { return m_offsets.size(); }
    // The bytes of record (an index into the chain order) in the image, decrypted for a protected table.
    const unsigned char* recordBytes(std::uint32_t record) const
    {
        const QByteArray& records = m_plain.isNull() ? m_image : m_plain;
        return reinterpret_cast<const unsigned char*>(records.constData()) + m_offsets[record];
    }

    // ---- writing

    // Puts newBytes (a whole record) in place of record in the image and sends it as far as the
    // mode allows: in a preview nowhere; during a hold into the batch, which is written when full;
    // else to the disk at once. Throws StoreError when a write fails: during a hold the image keeps
    // the new record and is read again at the next readAgain; outside one it keeps what the disk holds.
    void changeRecord(std::uint32_t record, const char* newBytes);
    // Writes the batch of changed records (see WriteBatch.h); on failure the image in memory no
    // longer matches the disk and the next readAgain reads the file whole.
    void writeBatch();
    // The image holds records a preview changed, which reading again would drop.
    bool holdsPreview() const { return m_imageHoldsPreview; }
    // Within a preview's bracket (keepWritesInMemory .. endExclusiveWrite).
    bool previewing() const { return m_writesInMemory; }

    // ---- the bracket a run puts around its writes (TableFileExclusive.cpp)

    // Holds the family unless held (the file located, not necessarily read yet); true when the
    // hold was taken now. Throws StoreError saying which file is in use.
    bool acquireHold();
    // Holds the family (unless held) and refuses, letting a hold it took go (acquiredNow: taken by
    // acquireHold just before), when a secondary index covers one of fieldsToWrite (field numbers);
    // a preview then lets the hold go at once.
    void beginExclusiveWrite(const std::vector<int>& fieldsToWrite, bool acquiredNow = false);
    void keepWritesInMemory();
    void journalWrites(RunJournal* journal);
    void flushWrites();
    void endExclusiveWrite() noexcept;
    bool held() const { return m_familyLock && m_familyLock->held(); }

  private:
    QString locateFile(const QString& databaseName) const;
    void changeEncryptedRecord(std::uint32_t record, const char* newBytes);
    // The whole file; a null array when unlessEqualTo is given and the file holds the same bytes.
    QByteArray readWholeFile(const QString& path, Snapshot& snapshot,
                             const QByteArray* unlessEqualTo = nullptr) const;
    bool fileUnchangedSinceRead() const;
    int writeDescriptor();
    void closeWriteHandle();
    // Opens file on the table: through the exclusive descriptor while it is held, else by path.
    bool openTableFile(QFile& file, QIODevice::OpenMode mode) const;
    void refuseCoveredFields(const std::vector<int>& fieldsToWrite);
    void releaseHold() noexcept;

    QString m_tableName;
    QString m_path;
    QByteArray m_image;
    Snapshot m_snapshot;
    paradox::TableHeader m_header;
    std::shared_ptr<const paradox::TextCodec> m_codec;
    std::vector<std::uint32_t> m_offsets; // live records, chain order
    QByteArray m_plain; // a protected table: the image with its data blocks decrypted; else null

    std::shared_ptr<PasswordSource> m_passwords;
    // The password word a password given for this table matched last (0: none): reading the table
    // again asks for no password while its header holds the same word.
    std::uint32_t m_matchedWord = 0;

    WriteBatch m_batch;
    RunJournal* m_journal = nullptr;
    std::uint32_t m_journalFile = 0;
    bool m_imageStale = false;         // a batch failed: memory holds changes the disk does not
    bool m_imageReadUnderHold = false; // the image was read or checked through the present hold

    bool m_writesInMemory = false;    // a preview: changed records never reach the file
    bool m_imageHoldsPreview = false; // the image holds records a preview changed

    // Declared before the write handle, which may use its descriptor and so must go first.
    std::unique_ptr<TableFamilyLock> m_familyLock;
    QStringList m_familyFiles;                // the files m_familyLock holds, the table file first
    std::shared_ptr<const void> m_folderMark; // kept with the hold (FolderHolders.h)
    std::unique_ptr<QFile> m_writeHandle;
};

} // namespace sostavo

#pragma once
// The header of a .DB file or of a secondary index (.Xnn, .XGn) as it lies on disk, read without
// judging it. It is the one reader of that layout (described at the top of HeaderParser.cpp):
// the table's header parser and the index coverage reader both stand on it, and each checks what
// it needs, in its own order and with its own texts.
#include <QByteArrayView>
#include <cstdint>
#include <vector>

namespace sostavo::paradox
{

// The parts of a header, in file order.
enum class HeaderPart {
    None,       // fewer bytes than the fixed part
    FixedPart,  // 0x00..0x57
    DataHeader, // 0x58..0x77 of level 4+ files; a level 3.x file has none and reaches it at once
    FieldList,  // the (type, size) pairs
    FieldNames, // the runtime pointers, the table name slot and the field names
    Whole,      // level 4+: field numbers, language driver and, in an index, the index name
};

struct RawField {
    int type = 0;     // type code, unchecked
    int sizeByte = 0; // unchecked
    QByteArrayView name;
    unsigned number = 0; // level 4+; in an index, a table field number with bit 15 = descending
};

struct RawHeader {
    HeaderPart readUpTo = HeaderPart::None; // every part up to this one was read
    std::int64_t end = 0;                   // just past the last part read

    // fixed part
    int recordSize = 0;
    int headerSize = 0;
    int fileType = 0;
    int blockSizeKb = 0;
    std::uint32_t numRecords = 0;
    int blocksInUse = 0;
    int fileBlocks = 0;
    int firstBlock = 0;
    int lastBlock = 0;
    bool rebuildRequired = false; // one of the three flags Paradox sets for a rebuild
    int indexFieldNumber = 0;
    int numFields = 0;
    int primaryKeyFields = 0;
    std::uint32_t encryption1 = 0;
    int sortOrderId = 0;
    bool writeProtected = false;
    int fileVersion = 0;
    int auxPasswords = 0;
    int realHeaderSize = 0;

    // data header, level 4+ only (0 elsewhere)
    bool hasDataHeader = false;
    std::uint32_t encryption2 = 0;
    int dosCodePage = 0;

    // variable part; the names point into the bytes handed to readRawHeader
    std::vector<RawField> fields; // empty until the field list is read
    QByteArrayView sortOrderName;
    QByteArrayView indexName;

    bool reached(HeaderPart part) const { return readUpTo >= part; }
    // Meaningful once the data header is read.
    bool passwordProtected() const;
    // The two places of the password word of a level 4+ file (0x25 and 0x5C) both hold a word,
    // and not the same one. Meaningful once the data header is read.
    bool passwordPlacesDisagree() const;
    // The password word of a protected file (0 otherwise). Meaningful once the data header is read.
    std::uint32_t passwordWord() const;
};

// 3 and 6: non-maintained .Xnn and .XGn; 5 and 8: maintained ones.
bool isSecondaryIndex(int fileType);

// Reads what lies inside the bytes handed in, the file (fileSize) and the header's own size
// (headerSize, 0x02), part after part, and stops before the first part that does not: it never
// reads past them and never fails. Whatever the version byte says, the file is read as level 4+
// from 5 on.
RawHeader readRawHeader(QByteArrayView fileStart, std::int64_t fileSize);

} // namespace sostavo::paradox

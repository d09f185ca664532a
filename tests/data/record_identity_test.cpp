// How a journal names a keyed table's record: its key fields by value, a text up to its end. The
// same key reads back whatever the field holds after its text, and an identity that is not exactly
// a key of the table (as a damaged or foreign journal may hold) is refused, never read past.
#include "data/journal/RecordIdentity.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <vector>

namespace sostavo::journal
{
namespace
{

// A text of 5 bytes, a short integer, a text of 3: the key of a record of 10 bytes and more.
const std::vector<KeyField> Fields{{0, 5, true}, {5, 2, false}, {7, 3, true}};

QByteArray bytes(const char* data, int size)
{
    return QByteArray(data, size);
}

TEST(RecordIdentity, AKeyReadsBackByValueAndOnlyAWholeIdentityIsAKey)
{
    struct Case {
        const char* what;
        QByteArray record;   // empty: identity is not taken from a record
        QByteArray identity; // what the journal holds
        bool key;            // whether it reads as a key
    };
    const std::vector<Case> cases{
        {"a short text, then a number, then a text that fills its field", bytes("AB\0xy\x80\x01XYZ-", 11),
         bytes("AB\0\x80\x01XYZ", 8), true},
        {"the same key, other bytes after its first text", bytes("AB\0\0\0\x80\x01XYZ-", 11),
         bytes("AB\0\x80\x01XYZ", 8), true},
        {"texts that fill their fields", bytes("ABCDE\0\0XYZ", 10), bytes("ABCDE\0\0XYZ", 10), true},
        {"cut in the number", {}, bytes("AB\0\x80", 4), false},
        {"a last text without its end", {}, bytes("AB\0\x80\x01XY", 7), false},
        {"a byte left over", {}, bytes("AB\0\x80\x01XYZ!", 9), false},
        {"nothing", {}, QByteArray(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray key;
        EXPECT_EQ(keyOfIdentity(Fields, c.identity, key), c.key);
        if (c.record.isEmpty())
            continue;
        QByteArray identity;
        appendKeyIdentity(Fields, c.record.constData(), identity);
        EXPECT_EQ(identity, c.identity);
        EXPECT_EQ(key, keyOfRecord(Fields, c.record.constData()));
    }
    // The first two records are one key.
    EXPECT_EQ(keyOfRecord(Fields, cases[0].record.constData()),
              keyOfRecord(Fields, cases[1].record.constData()));
}

} // namespace
} // namespace sostavo::journal

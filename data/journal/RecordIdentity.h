#pragma once
// What a journaled span carries to name a keyed table's record (JournalFormat.h, version 4): the
// key fields by value, one after the other, a text field up to its end and any other field as
// stored. Key fields lead a Paradox record, so the key is the first bytes of the record.
#include "data/paradox/Codec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <vector>

namespace sostavo::journal
{

struct KeyField {
    int offset = 0;
    int width = 0;
    bool text = false; // an A field: its value ends at its first NUL
};

// The key fields of a table (its first primaryKeyFields fields); none for an unkeyed table.
std::vector<KeyField> keyFieldsOf(const paradox::TableHeader& header);
// The bytes the key fields take at the start of a record.
int keyBytesOf(const std::vector<KeyField>& fields);

// Appends the identity of record to out: for each key field, a text field up to its first NUL and
// that NUL (no NUL when the text fills the field), any other field as stored.
void appendKeyIdentity(const std::vector<KeyField>& fields, const char* record, QByteArray& out);

// The key as a record holds it by value (keyBytesOf bytes, a text field zero after its end).
QByteArray keyOfRecord(const std::vector<KeyField>& fields, const char* record);
// The same from an identity; false when identity does not decode to exactly these fields (a field
// cut short, a text without the NUL that ends it, bytes left over).
bool keyOfIdentity(const std::vector<KeyField>& fields, QByteArrayView identity, QByteArray& key);

} // namespace sostavo::journal

#pragma once
// The texts of the codec's errors. Every one is a StoreError in Italian that names the table
// (and the field, for a value) and says what is wrong, because the user sees it as it is.
#include <QString>

namespace sostavo::paradox::errors
{

// The file is not a usable table: truncated, inconsistent numbers, broken block chain.
[[noreturn]] void damaged(const QString& table, const QString& cause);

// A valid file this program must not or cannot use (index file, flags set by Paradox, format level).
[[noreturn]] void refused(const QString& table, const QString& cause);

// A password-protected table for which no password was given.
[[noreturn]] void passwordProtected(const QString& table);
// The password given is not the table's master password. The password never appears in a text.
[[noreturn]] void wrongPassword(const QString& table);
// A protected table that also has auxiliary passwords.
[[noreturn]] void auxiliaryPasswords(const QString& table);

// A value that cannot be stored into, or read from, one field (a ValueError). table may be empty.
[[noreturn]] void badValue(const QString& table, const QString& field, const QString& cause);

} // namespace sostavo::paradox::errors

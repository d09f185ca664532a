#pragma once
// Every failure is an exception whose what() is exactly the text the user is shown.
#include <QString>
#include <stdexcept>

namespace sostavo
{

class Error : public std::runtime_error
{
  public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// A value that cannot be converted to the kind asked for:
// "Could not convert variant of type (%s) into type (%s)".
class ConversionError : public Error
{
  public:
    using Error::Error;
};

// Division by zero, invalid operation, result out of range.
class ArithmeticError : public Error
{
  public:
    using Error::Error;
};

// Any failure of the table store: missing alias, folder or table, damaged file, a value that
// does not fit, a refused write. The text is Italian and names the table and the cause.
class StoreError : public Error
{
  public:
    using Error::Error;
};

// A value that one field of one record cannot take or give: a number out of the field's range, a
// character its table's code page has no byte for, a value the field's type refuses. The record's
// own content, not the table's: the other records may be fine.
class ValueError : public StoreError
{
  public:
    using StoreError::StoreError;
};

// A journal that could not be read, written or applied for a reason outside its bytes: another
// program holds it, it is gone, the disk refuses a write, or cannot read it or a table it names
// now. It is never damage, and never a reason to set the journal aside.
class JournalAccessError : public StoreError
{
  public:
    using StoreError::StoreError;
};

} // namespace sostavo
